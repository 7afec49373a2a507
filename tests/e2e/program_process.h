// The real program entry, window offscreen, run in a child process and
// driven over a socket: "click" presses Connect with a real mouse event,
// "state" reports what the window shows, "close" closes the window; "save
// FILE", "load FILE", "applied" and "settings" work the settings file;
// "recording" tells where readings go, or why they stopped; "tick-interval"
// is Timer1's interval. The parent plays
// the device on a pseudo-terminal, or runs the simulator.
#pragma once

#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "window/form.h"
#include "window/program.h"
#include "core/settings_file.h"

class Program_Process {
public:
    // fds_to_close: descriptors of the parent's device that the child must
    // not keep open (so that a hang-up by the parent is a real one); args:
    // the program's command line behind its name.
    explicit Program_Process(std::vector<int> fds_to_close = {}, std::vector<std::string> args = {})
        : control_(Control_Pair()),
          // Ends with exit, not _exit: workers left running at exit must show up as an abort.
          child_([this, fds_to_close, args] {
              ::close(control_);
              for (int fd : fds_to_close)
                  ::close(fd);
              return Child(child_end_, args);
          })
    {
        ::close(child_end_);
    }

    ~Program_Process()
    {
        child_.Stop(SIGKILL, std::chrono::hours(1));
        if (control_ >= 0)
            ::close(control_);
    }

    pid_t Pid() const { return child_.Pid(); }

    // Sends one command and returns the child's one-line answer ("" when the
    // child does not answer in time).
    std::string Command(const std::string &command, int timeout_ms = 5000)
    {
        const std::string line = command + "\n";
        if (::write(control_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "";
        std::string reply;
        char c;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p = {control_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::read(control_, &c, 1) != 1)
                return reply;
            if (c == '\n')
                return reply;
            reply += c;
        }
        return reply;
    }

    // What the window shows: button, label21, label22, label23, label33, edit1..5.
    std::map<std::string, std::string> State()
    {
        std::map<std::string, std::string> fields;
        std::istringstream in(Command("state"));
        std::string field;
        while (std::getline(in, field, '|')) {
            const auto eq = field.find('=');
            if (eq != std::string::npos)
                fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        return fields;
    }

    // Waits until the window shows value in field, for at most timeout_ms.
    bool Wait_For(const std::string &field, const std::string &value, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            if (State()[field] == value)
                return true;
            ::usleep(20000);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The exit status, or -1 if the child has not ended within timeout_ms.
    int Wait_Exit(int timeout_ms) { return child_.Wait(std::chrono::milliseconds(timeout_ms)); }

private:
    // Our end; the child's is left in child_end_.
    int Control_Pair()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("socketpair failed");
        child_end_ = pair[1];
        return pair[0];
    }

    static int Child(int control, std::vector<std::string> args)
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The port it remembers is this run's, never the user's.
        char config[] = "/tmp/doririvi-e2e-config-XXXXXX";
        if (::mkdtemp(config))
            ::setenv("XDG_CONFIG_HOME", config, 1);
        args.insert(args.begin(), "doririvi-manager");
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        return Program_Entry(argc, argv.data(), [control](TForm1 &form) {
            auto *notifier = new QSocketNotifier(control, QSocketNotifier::Read, &form);
            QObject::connect(notifier, &QSocketNotifier::activated, &form, [control, &form, notifier] {
                std::string command;
                char c;
                while (::read(control, &c, 1) == 1 && c != '\n')
                    command += c;
                if (command.empty()) {
                    notifier->setEnabled(false); // the test went away
                    return;
                }
                std::string reply = "ok";
                if (command == "click") {
                    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
                } else if (command == "state") {
                    reply = "button=" + form.BitBtn1->text().toStdString() +
                            "|label21=" + form.Label21->text().toStdString() +
                            "|label22=" + form.Label22->text().toStdString() +
                            "|label23=" + form.Label23->text().toStdString() +
                            "|label33=" + form.Label33->text().toStdString();
                    for (int n = 1; n <= 5; ++n)
                        reply += "|edit" + std::to_string(n) + "=" + form.findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n))->text().toStdString();
                } else if (command == "tick-interval") {
                    // Timer1's interval now, 0 when it is stopped.
                    reply = std::to_string(form.Timer1->isActive() ? form.Timer1->interval() : 0);
                } else if (command.rfind("click-close ", 0) == 0) {
                    // A click, then the close after a handler that runs for
                    // a few ms: somewhere in one Tick, or past it.
                    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
                    ::usleep(1000 * std::stoi(command.substr(12)));
                    form.close();
                } else if (command == "quit") {
                    // Leaves the event loop without the window's close handler
                    // (quit() would close the window first).
                    QCoreApplication::exit(0);
                } else if (command.rfind("save ", 0) == 0) {
                    const QString error = form.Save_Settings_File(QString::fromStdString(command.substr(5)));
                    if (!error.isEmpty())
                        reply = "error: " + error.toStdString();
                } else if (command.rfind("load ", 0) == 0) {
                    // The menu item without its dialogs: check the file, then apply.
                    Settings_File file;
                    std::string error;
                    if (!form.Can_Load_Settings())
                        reply = "error: cannot load now";
                    else if (!Read_Settings_File(command.substr(5), file, error))
                        reply = "error: " + error;
                    else
                        form.Apply_Settings(file.settings);
                } else if (command == "applied") {
                    // The outcome of the last load, its lines joined by " | "; empty while it runs.
                    reply = form.Applying_Settings() ? ""
                                                     : QString(form.Apply_Message()).replace('\n', " | ").toStdString();
                } else if (command == "recording") {
                    // The file being recorded to, or why the recording stopped.
                    reply = form.Recording() ? "to " + form.Readings().Path()
                                             : "stopped: " + QString(form.Record_Message()).replace('\n', " | ").toStdString();
                } else if (command == "settings") {
                    reply.clear();
                    for (int index : form.State().Settings())
                        reply += (reply.empty() ? "" : ",") + std::to_string(index);
                } else if (command == "close") {
                    reply += "\n";
                    (void)!::write(control, reply.data(), reply.size());
                    form.close();
                    return;
                }
                reply += "\n";
                (void)!::write(control, reply.data(), reply.size());
            });
        });
    }

    int child_end_ = -1;
    int control_ = -1;
    Child_Process child_;
};

// True while some process holds the exclusive lock on the device.
inline bool Port_Locked(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY; // held exclusively, and we are not root
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}
