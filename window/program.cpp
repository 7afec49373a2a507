// The program entry: the command line, the one window, its event loop, and an
// error box for any exception that escapes. Once the window has run, the
// program returns 0 either way; a bad command line returns 2.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDirIterator>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <exception>
#include <memory>

#include <xcb/xcb.h>

#include "doririvi_version.h"
#include "window/form.h"
#include "window/options.h"
#include "window/program.h"

namespace {

void Show_Exception(const QString &message)
{
    if (!qApp)
        return;
    // The exception's words are the system's or a library's, not markup.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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

// The caret rests CARET_REST_MS after the last key or click.
class Caret_Rest : public QObject {
public:
    explicit Caret_Rest(QObject *parent) : QObject(parent), flash_ms(QApplication::cursorFlashTime())
    {
        rest.setSingleShot(true);
        rest.setInterval(CARET_REST_MS);
        connect(&rest, &QTimer::timeout, this, [this] { Blink(false); });
        rest.start();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
            if (!rest.isActive())
                Blink(true);
            rest.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Blink(bool on)
    {
        QApplication::setCursorFlashTime(on ? flash_ms : 0);
    }

    int flash_ms;
    QTimer rest;
};

// Another X client may destroy the window (XDestroyWindow): without it the
// program would poll on, holding the port and its lock, with nothing to
// close. It closes as on Quit instead: the store, then the port let go.
class Outside_Destroy_Watch : public QAbstractNativeEventFilter {
public:
    explicit Outside_Destroy_Watch(TForm1 &form) : form_(form), window_(static_cast<xcb_window_t>(form.winId())) {}

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
            return false;
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        if (destroyed->window == window_ && form_.isVisible())
            QMetaObject::invokeMethod(&form_, [this] { form_.close(); }, Qt::QueuedConnection);
        return false;
    }

private:
    TForm1 &form_;
    xcb_window_t window_;
};

} // namespace

Quit_Signals::Quit_Signals(TForm1 &form)
{
    if (!requests_.Ok())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(requests_.Wait_Handle(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &form, [this, &form] {
        if (requests_.Take())
            form.close();
    });
}

Quit_Signals::~Quit_Signals() = default;

QIcon Program_Icon()
{
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"), {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (sizes.hasNext())
        icon.addFile(sizes.next());
    return icon;
}

int Program_Entry(int argc, char **argv, const std::function<void(TForm1 &)> &started)
{
    Program_Options options;
    if (std::optional<int> status = Take_Options(argc, argv, Program_Option_Table(), options, stdout, stderr))
        return *status;
    if (std::optional<int> status = Refuse_Non_Qt_Arguments(argc, argv, stderr))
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
        new Caret_Rest(form.get());
        Form1->Watch_Ports(QString::fromLocal8Bit(options.port ? options.port : ""));
        if (options.record_file)
            Form1->Start_Recording(QString::fromLocal8Bit(options.record_file), Readings_File::Open_Mode::APPEND);
        if (options.reconnect)
            Form1->Set_Reconnect(true, false);
        if (options.connect)
            Form1->BitBtn1Click();
        Form1->show();
        const Quit_Signals quit_signals(*Form1);
        Outside_Destroy_Watch destroy_watch(*Form1);
        application->installNativeEventFilter(&destroy_watch);
        if (started)
            started(*Form1);
        QApplication::exec();
    } catch (const std::exception &error) {
        Show_Exception(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        Show_Exception(QString());
    }
    // However the loop ended, the workers must not outlive the program.
    Session::Release_Port();
    return 0;
}
