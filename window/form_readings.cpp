// Readings kept beyond the window: each status frame recorded to a CSV file
// while a recording runs, and always into the trend's last hour.
#include "form.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include "file_names.h"
#include "trend_window.h"

namespace {

const char READINGS_FILTER[] = "CSV files (*.csv);;All files (*)";
const char RECORD_TITLE[] = "Record Readings";

} // namespace

void TForm1::Status_Shown()
{
    const Reading reading = device_state.Current_Reading(std::chrono::system_clock::now());
    trend_store.Add({Steady_Ms(), QString::fromStdString(reading.values[0]).toFloat(),
                     QString::fromStdString(reading.values[1]).toFloat(),
                     QString::fromStdString(reading.values[2]).toFloat()});
    if (trend_window)
        trend_window->Readings_Changed();
    if (!readings_file.Recording())
        return;
    std::string error;
    if (readings_file.Write(reading, error)) {
        Update_Record_Item();
        return;
    }
    Show_Record_Problem(
        QStringLiteral("Recording stopped after %1 rows.\n%2").arg(readings_file.Rows()).arg(From_Core(error)));
}

bool TForm1::Start_Recording(const QString &path, Readings_File::Open_Mode mode)
{
    std::string error;
    const bool started = readings_file.Start(File_Name(path), mode, error);
    if (started)
        record_message.clear();
    else
        Show_Record_Problem(From_Core(error) + QStringLiteral("\nNothing is being recorded."));
    Update_Record_Item();
    return started;
}

void TForm1::Stop_Recording()
{
    readings_file.Stop();
    Update_Record_Item();
}

void TForm1::Show_Record_Problem(const QString &text)
{
    record_message = text;
    Update_Record_Item();
    auto *box = new QMessageBox(QMessageBox::Warning, QLatin1String(RECORD_TITLE), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("Record_Problem_Box"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// The window's title is fixed, so the menu bar says that a recording runs.
void TForm1::Update_Record_Item()
{
    if (readings_file.Recording()) {
        const QString where = QStringLiteral("Recording each status frame to %1; %2 rows so far")
                                  .arg(QDir::toNativeSeparators(QFile::decodeName(readings_file.Path().c_str())))
                                  .arg(readings_file.Rows());
        Record_Action->setText(QStringLiteral("Stop &Recording"));
        Record_Action->setToolTip(where);
        Record_Label->setText(QStringLiteral("● Recording"));
        Record_Label->setToolTip(where);
    } else {
        Record_Action->setText(QStringLiteral("&Record Readings…"));
        Record_Action->setToolTip(QStringLiteral("Record each status frame's readings to a CSV file"));
        Record_Label->setText(QString());
        Record_Label->setToolTip(QString());
    }
}

void TForm1::Record_Readings()
{
    if (readings_file.Recording()) {
        Stop_Recording();
        return;
    }
    QFileDialog dialog(this, QLatin1String(RECORD_TITLE), readings_folder, QLatin1String(READINGS_FILTER));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(QDateTime::currentDateTime().toString(QStringLiteral("'readings-'yyyy-MM-dd-HHmm'.csv'")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    readings_folder = QFileInfo(path).absolutePath();
    // The dialog has asked before replacing a file.
    Start_Recording(path, Readings_File::Open_Mode::REPLACE);
}

Trend_Window *TForm1::Show_Trend()
{
    if (!trend_window)
        trend_window = new Trend_Window(trend_store, this);
    trend_window->show();
    trend_window->raise();
    trend_window->activateWindow();
    return trend_window;
}
