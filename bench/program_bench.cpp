// The whole program against the simulator, measured from outside its
// process: CPU share and wake-ups while idle and while connected and polling,
// peak resident memory and its growth, start-up time to the first Tick, and
// the latency from a 'B' frame's last byte to the readings being shown; and
// with the trend window open, CPU share and the memory an hour of readings
// takes.
//
// The program runs as a child: this binary execs itself with --child, which
// runs the real program entry offscreen and takes commands over a socket
// ("click" presses Connect, "state", "watch" reports every change of Edit1,
// "close"). A fresh exec, not a bare fork, so start-up includes loading the
// libraries.
//
//   program_bench [--seconds S] [--minutes M] [--starts N] [--frames N]
//                 [--only startup,cpu,latency,trend]
//
// --seconds: length of the idle, connected and baseline windows (default 20).
// --minutes: make the connected and trend windows M minutes (the
// memory-growth run).
// With BENCH_ROWS=1 only Markdown table rows are printed on stdout.
#include "tests/comm/pty_fixture.h"
#include "tests/e2e/wire.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_process.h"

#include "window/form.h"
#include "window/program.h"
#include "window/trend_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double TICK_MS = TICK_INTERVAL_MS;

int64_t Now_Ns()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Now_S() { return static_cast<double>(Now_Ns()) / 1e9; }

void Sleep_S(double seconds)
{
    timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void Write_Line(int fd, const std::string &line)
{
    const std::string out = line + "\n";
    (void)!::write(fd, out.data(), out.size());
}

// ---------------------------------------------------------------- child

int Child_Main(int control)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char name[] = "doririvi-manager";
    char *argv[] = {name, nullptr};
    int argc = 1;
    return Program_Entry(argc, argv, [control](TForm1 &form) {
        // Connected after the Tick's own handler, so it fires right after
        // the first Tick has run.
        auto first = std::make_shared<QMetaObject::Connection>();
        *first = QObject::connect(form.Timer1, &QTimer::timeout, &form, [control, first] {
            Write_Line(control, "tick " + std::to_string(Now_Ns()));
            QObject::disconnect(*first);
        });
        auto *notifier = new QSocketNotifier(control, QSocketNotifier::Read, &form);
        QObject::connect(notifier, &QSocketNotifier::activated, &form, [control, &form, notifier] {
            std::string command;
            char c;
            while (::read(control, &c, 1) == 1 && c != '\n')
                command += c;
            if (command.empty()) { // the driver went away
                notifier->setEnabled(false);
                form.close();
                return;
            }
            std::string reply = "reply ok";
            if (command == "click") {
                QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
            } else if (command == "state") {
                reply = "reply " + form.BitBtn1->text().toStdString() + "|" + form.Label22->text().toStdString();
            } else if (command == "watch") {
                QObject::connect(form.Edit1, &QLineEdit::textChanged, &form, [control](const QString &text) {
                    Write_Line(control, "edit " + std::to_string(Now_Ns()) + " " + text.toStdString());
                });
            } else if (command.rfind("trend ", 0) == 0) {
                // Opens the trend window on the span of that many minutes.
                Trend_Window *trend = form.Show_Trend();
                const int minutes = std::atoi(command.c_str() + 6);
                for (int k = 0; k < trend->Span_Box->count(); ++k)
                    if (Trend_Window::SPAN_MINUTES[k] == minutes)
                        trend->Span_Box->setCurrentIndex(k);
            } else if (command == "feed-hour") {
                // An hour of readings at the poll's pace, ending now, in place
                // of what the trend kept so far; the link's own go on after it.
                Trend_Store &store = form.Trend_Readings();
                store.Clear();
                const int64_t now = Steady_Ms();
                for (int64_t k = Trend_Store::KEEP_MS / 500; k >= 0; --k) {
                    const auto wave = static_cast<float>(k % 40) / 40.0f;
                    store.Add({now - k * 500, 12.0f + wave, 13.8f + wave / 4, 2.0f + 3 * wave});
                }
                if (form.Trend())
                    form.Trend()->Readings_Changed();
            } else if (command == "close") {
                Write_Line(control, reply);
                form.close();
                return;
            }
            Write_Line(control, reply);
        });
    });
}

// What any Qt program with a 50 ms timer costs here: an application
// offscreen, no window, a timer that does nothing.
int Baseline_Main(int control)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char name[] = "baseline";
    char *argv[] = {name, nullptr};
    int argc = 1;
    QApplication application(argc, argv);
    QTimer timer;
    timer.setInterval(TICK_INTERVAL_MS);
    timer.setTimerType(Qt::PreciseTimer);
    bool first = true;
    QObject::connect(&timer, &QTimer::timeout, &application, [control, &first] {
        if (first)
            Write_Line(control, "tick " + std::to_string(Now_Ns()));
        first = false;
    });
    QSocketNotifier notifier(control, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &application, [control, &notifier] {
        std::string command;
        char c;
        while (::read(control, &c, 1) == 1 && c != '\n')
            command += c;
        if (command.empty() || command == "close") {
            notifier.setEnabled(false);
            if (!command.empty())
                Write_Line(control, "reply ok");
            QCoreApplication::quit();
            return;
        }
        Write_Line(control, "reply ok");
    });
    timer.start();
    return QApplication::exec();
}

// ---------------------------------------------------------------- driver side

std::string Self_Dir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        throw std::runtime_error("cannot read /proc/self/exe");
    path[n] = '\0';
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

class Line_Channel {
public:
    explicit Line_Channel(int fd) : fd_(fd) {}

    // The next line, or "" after timeout_ms without one.
    std::string Next(int timeout_ms)
    {
        const int64_t deadline = Now_Ns() + static_cast<int64_t>(timeout_ms) * 1000000;
        while (true) {
            const auto eol = buffer_.find('\n');
            if (eol != std::string::npos) {
                std::string line = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                return line;
            }
            const int64_t left = (deadline - Now_Ns()) / 1000000;
            if (left <= 0)
                return "";
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                return "";
            buffer_.append(buf, static_cast<size_t>(n));
        }
    }

    int Fd() const { return fd_; }

private:
    int fd_;
    std::string buffer_;
};

// The program in a child process, from a fresh exec of this binary.
class Program_Child {
public:
    // com3: the device path the program opens as COM3; role: --child for
    // the program, --baseline for an empty Qt timer loop.
    explicit Program_Child(const std::string &com3, const char *role = "--child")
        : channel_(Channel_Pair()), started_ns_(Now_Ns()),
          child_({Self_Dir() + "/program_bench", role, std::to_string(child_end_)}, Child_Stream::Inherit(),
                 Child_Stream::Inherit(), Setup(com3, child_end_))
    {
        ::close(child_end_);
    }

    ~Program_Child()
    {
        if (!Wait_Exit(0)) {
            Write_Line(channel_->Fd(), "close");
            if (!Wait_Exit(3000))
                child_.Stop(SIGKILL, std::chrono::hours(1));
        }
        ::close(channel_->Fd());
    }

    pid_t Pid() const { return child_.Pid(); }
    int64_t Started_Ns() const { return started_ns_; }

    // The next event line ("tick ...", "edit ..."), or "".
    std::string Event(int timeout_ms)
    {
        if (!events_.empty()) {
            std::string e = events_.front();
            events_.pop_front();
            return e;
        }
        while (true) {
            std::string line = channel_->Next(timeout_ms);
            if (line.rfind("reply ", 0) != 0)
                return line;
        }
    }

    std::string Command(const std::string &command, int timeout_ms = 5000)
    {
        Write_Line(channel_->Fd(), command);
        const int64_t deadline = Now_Ns() + static_cast<int64_t>(timeout_ms) * 1000000;
        while (Now_Ns() < deadline) {
            std::string line = channel_->Next(static_cast<int>((deadline - Now_Ns()) / 1000000) + 1);
            if (line.empty())
                break;
            if (line.rfind("reply ", 0) == 0)
                return line.substr(6);
            events_.push_back(line);
        }
        throw std::runtime_error("the program did not answer '" + command + "'");
    }

    // Button caption and the RXd counter.
    std::pair<std::string, long> State()
    {
        const std::string s = Command("state");
        const auto bar = s.find('|');
        return {s.substr(0, bar), std::atol(s.c_str() + bar + 1)};
    }

    bool Wait_Exit(int timeout_ms) { return child_.Wait(std::chrono::milliseconds(timeout_ms)) >= 0; }

    // Waits for the first Tick and answers its CLOCK_MONOTONIC time.
    int64_t First_Tick_Ns(int timeout_ms = 20000)
    {
        const int64_t deadline = Now_Ns() + static_cast<int64_t>(timeout_ms) * 1000000;
        while (Now_Ns() < deadline) {
            const std::string e = Event(timeout_ms);
            if (e.rfind("tick ", 0) == 0)
                return std::atoll(e.c_str() + 5);
            if (e.empty())
                break;
        }
        throw std::runtime_error("no first Tick from the program");
    }

private:
    // Our end; the child's is left in child_end_.
    std::unique_ptr<Line_Channel> Channel_Pair()
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("socketpair failed");
        child_end_ = pair[1];
        return std::make_unique<Line_Channel>(pair[0]);
    }

    static Child_Setup Setup(const std::string &com3, int channel)
    {
        Child_Setup setup;
        setup.kept = {channel};
        setup.environment = {{"DORIRIVI_COM3", com3}, {"QT_QPA_PLATFORM", "offscreen"}};
        if (!std::getenv("XDG_RUNTIME_DIR")) { // Qt warns at every start without one
            const std::string runtime = "/tmp/runtime-" + std::to_string(::getuid());
            ::mkdir(runtime.c_str(), 0700);
            setup.environment.emplace_back("XDG_RUNTIME_DIR", runtime);
        }
        return setup;
    }

    int child_end_ = -1;
    std::unique_ptr<Line_Channel> channel_;
    int64_t started_ns_ = 0;
    Child_Process child_;
    std::deque<std::string> events_;
};

// ---------------------------------------------------------------- /proc

struct Proc_Sample {
    double wall = 0;      // s
    double cpu = 0;       // s, utime + stime of the whole process
    double sched = 0;     // s, on-CPU time summed over the threads' schedstat
    long voluntary = 0;   // summed over the threads
    long main_voluntary = 0;
    long involuntary = 0;
    long rss_kb = 0;
    long anon_kb = 0; // heap and stacks: where a leak would show
    long file_kb = 0; // mapped code and data, which grows as new paths run
    long hwm_kb = 0;
    int threads = 0;
};

long Status_Field(const std::string &path, const std::string &key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

Proc_Sample Sample(pid_t pid)
{
    Proc_Sample s;
    s.wall = Now_S();
    const std::string dir = "/proc/" + std::to_string(pid);
    {
        std::ifstream in(dir + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fields after the command name, which is in parentheses: state is
        // field 3, utime 14, stime 15.
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field)
            fields.push_back(field);
        if (fields.size() < 13)
            throw std::runtime_error("cannot read " + dir + "/stat");
        const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
        s.cpu = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / hz;
    }
    s.rss_kb = Status_Field(dir + "/status", "VmRSS");
    s.hwm_kb = Status_Field(dir + "/status", "VmHWM");
    s.anon_kb = Status_Field(dir + "/status", "RssAnon");
    s.file_kb = Status_Field(dir + "/status", "RssFile");
    s.threads = static_cast<int>(Status_Field(dir + "/status", "Threads"));
    // /proc/<pid>/status counts the main thread only.
    if (DIR *d = ::opendir((dir + "/task").c_str())) {
        while (dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string task = dir + "/task/" + e->d_name + "/status";
            const long v = Status_Field(task, "voluntary_ctxt_switches");
            const long nv = Status_Field(task, "nonvoluntary_ctxt_switches");
            std::ifstream sched(dir + "/task/" + e->d_name + "/schedstat");
            double on_cpu_ns = 0;
            if (sched >> on_cpu_ns)
                s.sched += on_cpu_ns / 1e9;
            s.voluntary += std::max(v, 0L);
            s.involuntary += std::max(nv, 0L);
            if (std::to_string(pid) == e->d_name)
                s.main_voluntary = v;
        }
        ::closedir(d);
    }
    return s;
}

struct Window_Figures {
    double seconds = 0;
    double cpu_percent = 0, sched_percent = 0;
    double wakeups = 0, main_wakeups = 0, involuntary = 0;
    long rss_start_kb = 0, rss_end_kb = 0, hwm_kb = 0;
    long anon_start_kb = 0, anon_end_kb = 0, file_start_kb = 0, file_end_kb = 0;
    int threads = 0;
    long frames = 0; // 'B' frames handled in the window
};

Window_Figures Figures(const Proc_Sample &before, const Proc_Sample &after)
{
    Window_Figures f;
    f.seconds = after.wall - before.wall;
    f.cpu_percent = (after.cpu - before.cpu) / f.seconds * 100.0;
    f.sched_percent = (after.sched - before.sched) / f.seconds * 100.0;
    f.wakeups = static_cast<double>(after.voluntary - before.voluntary) / f.seconds;
    f.main_wakeups = static_cast<double>(after.main_voluntary - before.main_voluntary) / f.seconds;
    f.involuntary = static_cast<double>(after.involuntary - before.involuntary) / f.seconds;
    f.rss_start_kb = before.rss_kb;
    f.rss_end_kb = after.rss_kb;
    f.anon_start_kb = before.anon_kb;
    f.anon_end_kb = after.anon_kb;
    f.file_start_kb = before.file_kb;
    f.file_end_kb = after.file_kb;
    f.hwm_kb = after.hwm_kb;
    f.threads = after.threads;
    return f;
}

// beside, when given, is measured over the same wall-clock window: on a
// shared machine the load moves from one window to the next, and the
// program's share is read against the empty loop's under the same load.
Window_Figures Measure(Program_Child &program, double seconds, bool connected, Program_Child *beside = nullptr,
                       Window_Figures *beside_figures = nullptr)
{
    auto before = Sample(program.Pid());
    const long rx0 = connected ? program.State().second : 0;
    const Proc_Sample beside_before = beside ? Sample(beside->Pid()) : Proc_Sample{};
    before = Sample(program.Pid()); // after the state query, which itself wakes the program
    // Long runs: a line per minute, so the run shows it is alive.
    const double step = seconds > 120 ? 60 : seconds;
    double left = seconds;
    while (left > 0) {
        Sleep_S(std::min(step, left));
        left -= step;
        if (left > 0) {
            const auto s = Sample(program.Pid());
            std::fprintf(stderr, "program_bench: %.0f s: VmRSS %ld kB (RssAnon %ld, RssFile %ld), VmHWM %ld kB, CPU %.3f %%\n",
                         s.wall - before.wall, s.rss_kb, s.anon_kb, s.file_kb, s.hwm_kb,
                         (s.sched - before.sched) / (s.wall - before.wall) * 100.0);
        }
    }
    const auto after = Sample(program.Pid());
    if (beside && beside_figures)
        *beside_figures = Figures(beside_before, Sample(beside->Pid()));
    Window_Figures f = Figures(before, after);
    if (connected)
        f.frames = program.State().second - rx0;
    return f;
}

// ---------------------------------------------------------------- output

bool rows_only = false;

void Row(const std::string &figure, const std::string &value, const std::string &goal, const std::string &how)
{
    std::printf("| %s | %s | %s | %s |\n", figure.c_str(), value.c_str(), goal.c_str(), how.c_str());
    std::fflush(stdout);
}

std::string Fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char *format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// ---------------------------------------------------------------- the figures

void Startup(int starts)
{
    std::vector<double> ms;
    for (int i = 0; i < starts; ++i) {
        Program_Child program("/dev/null");
        const int64_t tick = program.First_Tick_Ns();
        ms.push_back(static_cast<double>(tick - program.Started_Ns()) / 1e6);
        std::fprintf(stderr, "program_bench: start %d: first Tick after %.1f ms\n", i + 1, ms.back());
    }
    Row("Start-up to the first Tick", Fmt("%.0f ms (median of %d; %.0f to %.0f)", Percentile(ms, 0.5), starts,
                                          *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end())),
        "-",
        Fmt("CLOCK_MONOTONIC in the driver just before fork and exec of the program, to the first timeout of "
            "Timer1 in the program (so it includes loading Qt, building the window and the first %d ms interval); "
            "offscreen, not connected",
            TICK_INTERVAL_MS));
}

// Presses Connect and waits for the first status frame to be handled.
void Connect_And_Wait_For_Status(Program_Child &program)
{
    program.Command("click");
    const int64_t deadline = Now_Ns() + 10 * int64_t{1000000000};
    while (program.State().second == 0) {
        if (Now_Ns() > deadline)
            throw std::runtime_error("no status frame handled 10 s after Connect");
        Sleep_S(0.1);
    }
}

// The program's share as a multiple of the empty loop's over the same window.
std::string Times(const Window_Figures &program, const Window_Figures &loop)
{
    return loop.sched_percent > 0 ? Fmt("%.2f x", program.sched_percent / loop.sched_percent) : std::string("-");
}

void Idle_And_Connected(double idle_seconds, double connected_seconds)
{
    Sim_Process sim(Self_Dir() + "/doririvi-sim", {"--seed", "1"});
    // The empty loop runs through both windows beside the program.
    Program_Child baseline("/dev/null", "--baseline");
    baseline.First_Tick_Ns();
    Program_Child program(sim.Path());
    program.First_Tick_Ns();
    // Idle is a window left alone: past the caret's blinking, which stops
    // CARET_REST_MS after the last key or click (here, the start).
    const double idle_from_s = CARET_REST_MS / 1000.0 + 1;
    Sleep_S(idle_from_s);
    std::fprintf(stderr, "program_bench: idle window %.0f s, the empty loop beside it\n", idle_seconds);
    Window_Figures idle_base;
    const Window_Figures idle = Measure(program, idle_seconds, false, &baseline, &idle_base);

    Connect_And_Wait_For_Status(program);
    Sleep_S(5); // past the settings read and the first allocations
    std::fprintf(stderr, "program_bench: connected window %.0f s, the empty loop beside it\n", connected_seconds);
    Window_Figures base;
    const Window_Figures conn = Measure(program, connected_seconds, true, &baseline, &base);
    if (program.State().first != "Disconnect")
        throw std::runtime_error("the link dropped during the connected window");

    const std::string window = connected_seconds >= 120 ? Fmt("%.0f min", connected_seconds / 60) : Fmt("%.0f s", connected_seconds);
    Row("CPU, connected and polling", Fmt("%.3f %% of one core", conn.sched_percent), "< 0.5 %",
        Fmt("on-CPU time of all the program's threads (/proc/<pid>/task/*/schedstat, ns) over a %s window "
            "against the simulator, from 5 s after the first status frame, per second of wall time; %ld status "
            "frames handled (%.2f/s). utime+stime of /proc/<pid>/stat (10 ms steps): %.3f %%",
            window.c_str(), conn.frames, static_cast<double>(conn.frames) / conn.seconds, conn.cpu_percent));
    Row("CPU, connected, against the empty loop", Times(conn, base), "<= 1.5 x",
        Fmt("the row above over the empty loop's row below, both measured over the same %s window", window.c_str()));
    Row("CPU, idle, not connected", Fmt("%.3f %% of one core", idle.sched_percent), "<= 0.05 %",
        Fmt("the same over %.0f s, from %.0f s after start, Connect not pressed, the caret at rest (it blinks for "
            "%d s after the last key or click); utime+stime %.3f %%; %s the empty loop's %.3f %% over the same window",
            idle.seconds, idle_from_s, CARET_REST_MS / 1000, idle.cpu_percent, Times(idle, idle_base).c_str(),
            idle_base.sched_percent));
    Row("CPU, idle, against the empty loop", Times(idle, idle_base), "<= 0.1 x",
        "the row above over the empty loop beside it over the same idle window");
    Row("CPU of an empty Qt loop with a 50 ms timer", Fmt("%.3f %% of one core", base.sched_percent), "-",
        Fmt("baseline for the rows above: an offscreen QApplication, no window, a QTimer of %d ms that does "
            "nothing, in a process of its own measured the same way over the connected window, at the same time "
            "(utime+stime %.3f %%, %.1f wake-ups/s)",
            TICK_INTERVAL_MS, base.cpu_percent, base.wakeups));
    Row("Wake-ups, connected", Fmt("%.1f /s", conn.wakeups), "-",
        Fmt("voluntary_ctxt_switches summed over /proc/<pid>/task/*/status, same window: window thread %.1f/s, "
            "the %d other threads %.1f/s; involuntary %.1f/s",
            conn.main_wakeups, conn.threads - 1, conn.wakeups - conn.main_wakeups, conn.involuntary));
    Row("Wake-ups, idle", Fmt("%.1f /s", idle.wakeups), "-",
        Fmt("the same, idle window: window thread %.1f/s; %d thread(s)", idle.main_wakeups, idle.threads));
    Row("Peak resident memory", Fmt("%.1f MiB", static_cast<double>(conn.hwm_kb) / 1024.0), "-",
        "VmHWM of /proc/<pid>/status at the end of the connected window");
    Row(Fmt("Resident memory growth over %s connected", window.c_str()),
        Fmt("%+ld kB (%ld to %ld kB); anonymous %+ld kB", conn.rss_end_kb - conn.rss_start_kb, conn.rss_start_kb,
            conn.rss_end_kb, conn.anon_end_kb - conn.anon_start_kb),
        "none",
        Fmt("VmRSS of /proc/<pid>/status at the start and the end of the connected window; of it RssAnon (heap, "
            "stacks: where a leak shows) %ld to %ld kB, RssFile (mapped code and data) %ld to %ld kB",
            conn.anon_start_kb, conn.anon_end_kb, conn.file_start_kb, conn.file_end_kb));
}

// The trend window open beside the connected program: its CPU share on the
// shortest span and on the longest with a full hour kept, and the memory an
// hour of readings takes. The hour is fed into the trend's store in one go
// (an hour-long run is `--minutes 60`, which makes each window an hour).
void Trend(double seconds)
{
    Sim_Process sim(Self_Dir() + "/doririvi-sim", {"--seed", "1"});
    Program_Child baseline("/dev/null", "--baseline");
    baseline.First_Tick_Ns();
    Program_Child program(sim.Path());
    program.First_Tick_Ns();
    Connect_And_Wait_For_Status(program);
    program.Command("trend 1");
    Sleep_S(5);
    std::fprintf(stderr, "program_bench: trend window, last 1 min, %.0f s, the empty loop beside it\n", seconds);
    Window_Figures short_base;
    const Window_Figures short_span = Measure(program, seconds, true, &baseline, &short_base);

    program.Command("trend 60");
    Sleep_S(5);
    const Proc_Sample before = Sample(program.Pid());
    program.Command("feed-hour");
    Sleep_S(5); // past two drawings of the full hour
    const Proc_Sample fed = Sample(program.Pid());
    std::fprintf(stderr, "program_bench: trend window, last 60 min, full hour kept, %.0f s\n", seconds);
    const Window_Figures long_span = Measure(program, seconds, true);
    if (program.State().first != "Disconnect")
        throw std::runtime_error("the link dropped during the trend windows");

    const std::string window = seconds >= 120 ? Fmt("%.0f min", seconds / 60) : Fmt("%.0f s", seconds);
    Row("CPU, connected, trend window open on the last 1 min", Fmt("%.3f %% of one core", short_span.sched_percent),
        "<= 1 %",
        Fmt("as for \"connected and polling\", with View > Trend open (offscreen, so drawn into memory as on a "
            "screen) on its shortest span, drawn every %d ms at most; %s window from 5 s after opening, %ld status "
            "frames; utime+stime %.3f %%, %.1f wake-ups/s",
            Trend_Window::REDRAW_MS[0], window.c_str(), short_span.frames, short_span.cpu_percent, short_span.wakeups));
    Row("CPU, connected, trend window open on the last 1 min, against the empty loop", Times(short_span, short_base),
        "<= 2 x",
        Fmt("the row above over an empty Qt loop with a %d ms timer measured over the same window, at the same "
            "time: %.3f %%",
            TICK_INTERVAL_MS, short_base.sched_percent));
    Row("CPU, connected, trend window open on the last 60 min, an hour kept",
        Fmt("%.3f %% of one core", long_span.sched_percent), "<= 1 %",
        Fmt("the same on the longest span, drawn every %d ms at most, with an hour of readings kept (fed as below), "
            "so each drawing goes through 7200 readings a series; %s window; utime+stime %.3f %%, %.1f wake-ups/s",
            Trend_Window::REDRAW_MS[2], window.c_str(), long_span.cpu_percent, long_span.wakeups));
    Row("Resident memory growth, an hour of readings kept and drawn",
        Fmt("%+ld kB (%ld to %ld kB); anonymous %+ld kB", fed.rss_kb - before.rss_kb, before.rss_kb, fed.rss_kb,
            fed.anon_kb - before.anon_kb),
        "<= 2 MB",
        "VmRSS with the trend open on the last 60 min, before and 5 s after an hour of readings (7201, one each "
        "500 ms) was put into the trend's store in one go, simulated rather than waited for; then drawn");
    Row(Fmt("Resident memory growth over %s connected, trend open, an hour kept", window.c_str()),
        Fmt("%+ld kB (%ld to %ld kB); anonymous %+ld kB", long_span.rss_end_kb - long_span.rss_start_kb,
            long_span.rss_start_kb, long_span.rss_end_kb, long_span.anon_end_kb - long_span.anon_start_kb),
        "<= 2 MB an hour",
        "VmRSS at the start and the end of the window above: the store drops a reading for each it takes");
}

void Latency(int frames)
{
    Pty_Device pty; // sets DORIRIVI_COM3 for the child
    Program_Child program(pty.Slave_Path());
    program.First_Tick_Ns();
    program.Command("click");
    const int64_t deadline = Now_Ns() + 5 * int64_t{1000000000};
    while (program.State().first != "Disconnect") {
        if (Now_Ns() > deadline)
            throw std::runtime_error("the program did not open the pty");
        Sleep_S(0.02);
    }
    // Past the Tick that sends the settings read: a frame completed in that
    // Tick waits one more, by design, and is not what is measured here.
    // Answered as a booster answers it, or the program asks again every 2 s.
    Sleep_S(0.3);
    pty.Send(Settings_Frame({20, 3, 2, 1, 4, 5}, 0x01, "BENCH-1"));
    Sleep_S(0.2);
    program.Command("watch");

    std::mt19937 random(7);
    std::uniform_real_distribution<double> gap(0.15, 0.35);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        // Drain the program's polls so the line never fills.
        uint8_t sink[256];
        for (pollfd p = {pty.Master(), POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);)
            if (::read(pty.Master(), sink, sizeof sink) <= 0)
                break;

        // Input voltage 12.0, 12.1, ... so Edit1 changes with every frame.
        const auto tenths = static_cast<uint8_t>(i % 10);
        const auto whole = static_cast<uint8_t>(12 + (i / 10) % 3);
        const std::string expect = Fmt("%d.%d", whole, tenths);
        const auto frame = Status_Frame(0x11, {tenths, whole, 8, 13, static_cast<uint8_t>(i % 10), 5, 2, 9, 1, 4});
        pty.Send(frame);
        const int64_t sent = Now_Ns();

        int64_t shown = 0;
        while (!shown) {
            const std::string e = program.Event(2000);
            if (e.empty())
                throw std::runtime_error("Edit1 never showed " + expect);
            if (e.rfind("edit ", 0) != 0)
                continue;
            const auto space = e.find(' ', 5);
            if (e.substr(space + 1) == expect)
                shown = std::atoll(e.c_str() + 5);
        }
        ms.push_back(static_cast<double>(shown - sent) / 1e6);
        Sleep_S(gap(random));
    }
    const double median = Percentile(ms, 0.5), p95 = Percentile(ms, 0.95);
    const double worst = *std::max_element(ms.begin(), ms.end());
    const auto within = std::count_if(ms.begin(), ms.end(), [](double v) { return v <= TICK_MS; });
    std::fprintf(stderr, "program_bench: latencies (ms):");
    for (double v : ms)
        std::fprintf(stderr, " %.1f", v);
    std::fprintf(stderr, "\n");
    Row("Latency, last byte of a 'B' frame to the readings shown",
        Fmt("median %.1f ms, p95 %.1f ms, max %.1f ms (%.2f / %.2f / %.2f Ticks); %ld of %d within one Tick", median,
            p95, worst, median / TICK_MS, p95 / TICK_MS, worst / TICK_MS, static_cast<long>(within), frames),
        "within one Tick (50 ms)",
        Fmt("%d frames written whole to a pseudo-terminal's master at random gaps of 150 to 350 ms (so at every "
            "phase of the Tick), from CLOCK_MONOTONIC after write() returns to Edit1's textChanged in the program, "
            "which Handle_Response sets before Edit2 to Edit5; from 0.5 s after the port opened, its settings request answered",
            frames));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return Child_Main(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--baseline") == 0)
        return Baseline_Main(std::atoi(argv[2]));

    double seconds = 20, minutes = 0;
    std::string only = "startup,cpu,latency,trend";
    int starts = 5, frames = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--seconds" && has_value)
            seconds = std::atof(argv[++i]);
        else if (arg == "--minutes" && has_value)
            minutes = std::atof(argv[++i]);
        else if (arg == "--starts" && has_value)
            starts = std::atoi(argv[++i]);
        else if (arg == "--frames" && has_value)
            frames = std::atoi(argv[++i]);
        else if (arg == "--only" && has_value)
            only = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: program_bench [--seconds S] [--minutes M] [--starts N] [--frames N]\n"
                         "  --seconds  idle, connected and baseline windows (default 20)\n"
                         "  --minutes  make the connected and trend windows M minutes (memory growth run)\n"
                         "  --starts   start-ups to time (default 5)\n"
                         "  --frames   'B' frames for the latency (default 50)\n"
                         "  --only     some of startup,cpu,latency,trend (default all; cpu and trend\n"
                         "             include memory)\n");
            return 2;
        }
    }
    const char *rows = std::getenv("BENCH_ROWS");
    rows_only = rows && *rows == '1';
    if (!rows_only) {
        std::printf("| Figure | Value | Goal | How measured |\n|---|---|---|---|\n");
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::string parts = "," + only + ",";
        if (parts.find(",startup,") != std::string::npos)
            Startup(starts);
        if (parts.find(",cpu,") != std::string::npos)
            Idle_And_Connected(seconds, minutes > 0 ? minutes * 60 : seconds);
        if (parts.find(",latency,") != std::string::npos)
            Latency(frames);
        if (parts.find(",trend,") != std::string::npos)
            Trend(minutes > 0 ? minutes * 60 : seconds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "program_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
