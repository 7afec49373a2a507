// The program entry: the one window, its event loop, and an error box for any
// exception that escapes; the program returns 0 either way.
#include <QApplication>
#include <QMessageBox>

#include <exception>
#include <memory>

#include "Comm_Port/comm.h"
#include "form.h"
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

int Program_Entry(int argc, char **argv, const std::function<void(TForm1 &)> &started)
{
    std::unique_ptr<Application> application;
    std::unique_ptr<TForm1> form;
    try {
        application = std::make_unique<Application>(argc, argv);
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        Form1->FormCreate();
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
