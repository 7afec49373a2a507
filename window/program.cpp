// The program entry: the command line, the one window, its event loop, and an
// error box for any exception that escapes. Once the window has run, the
// program returns 0 either way; a bad command line returns 2.
#include <QApplication>
#include <QDirIterator>
#include <QMessageBox>

#include <exception>
#include <memory>

#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"
#include "doririvi_version.h"
#include "form.h"
#include "link/port.h"
#include "options.h"
#include "program.h"

namespace {

void Show_Exception(const QString &message)
{
    if (qApp)
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

// An exception in an event handler is shown and the loop goes on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            Show_Exception(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            Show_Exception(QString());
        }
        return false;
    }
};

} // namespace

QIcon Program_Icon()
{
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

void Bind_Link_To_Channel()
{
    Link_Port = {
        Comm_Open,
        Comm_Close,
        Comm_Drain,
        Tx_Put_Bytes,
        [](uint8_t &byte) -> int32_t {
            if (!Rx_Get_Byte())
                return 0;
            byte = Channel.last_byte;
            return 1;
        },
    };
}

int Program_Entry(int argc, char **argv, const std::function<void(TForm1 &)> &started)
{
    Program_Options options;
    if (std::optional<int> status = Take_Options(argc, argv, Program_Option_Table(), options, stdout, stderr))
        return *status;

    Bind_Link_To_Channel();
    std::unique_ptr<Application> application;
    std::unique_ptr<TForm1> form;
    try {
        // QApplication keeps a reference to argc, and takes its own options out of argv.
        application = std::make_unique<Application>(argc, argv);
        if (argc > 1)
            return Reject_Argument(argv[1], stderr);
        QCoreApplication::setApplicationVersion(QString::fromLatin1(DORIRIVI_VERSION));
        QGuiApplication::setDesktopFileName(QString::fromLatin1(DORIRIVI_APP_ID));
        QApplication::setWindowIcon(Program_Icon());
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        Form1->FormCreate();
        if (options.record_file)
            Form1->Start_Recording(QString::fromLocal8Bit(options.record_file), Readings_File::Open_Mode::APPEND);
        Form1->show();
        if (started)
            started(*Form1);
        QApplication::exec();
    } catch (const std::exception &error) {
        Show_Exception(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Show_Exception(QString());
    }
    // However the loop ended, the workers must not outlive the program.
    Comm_Close();
    return 0;
}
