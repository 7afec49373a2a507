// Readings kept beyond the window: each status frame recorded to a CSV file
// while a recording runs, and always into the trend's last hour.
#include "window/form.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

#include "core/menu_texts.h"
#include "core/outcome_text.h"
#include "window/file_names.h"
#include "window/plain_tip.h"
#include "window/trend_window.h"

namespace {

const char READINGS_FILTER[] = "CSV files (*.csv);;All files (*)";

} // namespace

void TForm1::Readings_Added()
{
    if (trend_window)
        trend_window->Readings_Changed();
}

bool TForm1::Start_Recording(const QString &path, Readings_File::Open_Mode mode)
{
    return session.Start_Recording(File_Name(path), mode);
}

void TForm1::Record_Changed() { Update_Record_Item(); }

void TForm1::Record_Failed(const std::string &text)
{
    // For whoever started the program from a terminal, or reads its log: an
    // unattended window leaves a trace, as a lost link does. One line.
    std::fprintf(stderr, "%s\n", Log_Line(text).c_str());
    std::fflush(stderr);
    auto *box = new QMessageBox(QMessageBox::Warning, QLatin1String(RECORD_TITLE), From_Core(text),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("Record_Problem_Box"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QString TForm1::From_Core_Text(const std::string &text) { return From_Core(text); }

// The window's title is fixed, so the menu bar says that a recording runs.
void TForm1::Update_Record_Item()
{
    if (session.Readings().Recording()) {
        const QString where = QStringLiteral("Recording each status frame to %1; %2 rows so far")
                                  .arg(QDir::toNativeSeparators(QFile::decodeName(session.Readings().Path().c_str())))
                                  .arg(session.Readings().Rows());
        Record_Action->setText(QLatin1String(MENU_STOP_RECORDING_TEXT));
        Record_Action->setToolTip(Plain_Tip(where));
        Record_Label->setText(QString::fromUtf8(RECORDING_MARK_TEXT));
        Record_Label->setToolTip(Plain_Tip(where));
    } else {
        Record_Action->setText(QString::fromUtf8(MENU_RECORD_TEXT));
        Record_Action->setToolTip(QStringLiteral("Record each status frame's readings to a CSV file"));
        Record_Label->setText(QString());
        Record_Label->setToolTip(QString());
    }
}

void TForm1::Record_Readings()
{
    if (Recording()) {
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
        trend_window = new Trend_Window(session.Trend(), this);
    trend_window->show();
    trend_window->raise();
    trend_window->activateWindow();
    return trend_window;
}
