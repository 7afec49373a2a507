// The menu bar: settings saved to a file and loaded back with a read-back,
// Quit, and the help texts.
#include "window/form.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/menu_texts.h"
#include "core/outcome_text.h"
#include "core/settings_file.h"
#include "doririvi_version.h"
#include "window/file_names.h"
#include "platform/serial_port.h"
#include "window/port_choice.h"
#include "window/port_facts.h"

namespace {

const char SETTINGS_FILTER[] = "Settings files (*.json);;All files (*)";
// Help → Serial Ports: the width of its lines in characters.
constexpr int SERIAL_PORTS_COLUMNS = 72;

QString Title_Of(int setting) { return QLatin1String(Settings_Table[setting].title); }

// Setting, now, from the file, for each setting that differs; Apply or Cancel.
bool Confirm_Changes(QWidget *parent, const QString &path, const std::vector<Session::Setting_Change> &changed)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QLatin1String(LOAD_SETTINGS_TITLE));
    auto *layout = new QVBoxLayout(&dialog);
    const QString intro = QString::fromStdString(
        Load_Preview_Intro(QFileInfo(path).fileName().toStdString(), !changed.empty()));
    auto *label = new QLabel(intro, &dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    if (!changed.empty()) {
        auto *table = new QTableWidget(static_cast<int>(changed.size()), 3, &dialog);
        table->setHorizontalHeaderLabels({QStringLiteral("Setting"), QStringLiteral("Now"),
                                          QStringLiteral("From the file")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Tab leaves the table for the buttons; the arrows move between cells.
        table->setTabKeyNavigation(false);
        table->setAccessibleName(QStringLiteral("Settings that will change"));
        table->setAccessibleDescription(intro);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        for (int row = 0; row < static_cast<int>(changed.size()); ++row) {
            const Session::Setting_Change &change = changed[size_t(row)];
            table->setItem(row, 0, new QTableWidgetItem(Title_Of(change.setting)));
            table->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(change.now)));
            table->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(change.wanted)));
        }
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setMinimumWidth(520);
        layout->addWidget(table);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, &dialog);
    QPushButton *apply = buttons->button(QDialogButtonBox::Apply);
    apply->setText(QStringLiteral("&Apply"));
    // Enter applies, as the dialog's question expects; Esc cancels.
    apply->setDefault(true);
    QObject::connect(apply, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    Show_Focus_Ring(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

// A warning the operator answers before going on. Plain text: it may hold
// a file's keys, a path or the system's words, never to be read as markup.
void Warn(QWidget *parent, const char *title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QLatin1String(title), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("Warning_Box"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void TForm1::Build_Menu_Bar()
{
    Menu_Bar = new QMenuBar(this);
    Menu_Bar->setObjectName(QStringLiteral("Menu_Bar"));
    // Inside the window on every desktop: the window's outer size counts it.
    Menu_Bar->setNativeMenuBar(false);

    File_Menu = Menu_Bar->addMenu(QLatin1String(MENU_FILE_TEXT));
    Save_Settings_Action = File_Menu->addAction(QString::fromUtf8(MENU_SAVE_SETTINGS_TEXT), this,
                                                &TForm1::Save_Settings_As);
    // Spelled out: QKeySequence::SaveAs is empty outside KDE and GNOME.
    Save_Settings_Action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    Load_Settings_Action = File_Menu->addAction(QString::fromUtf8(MENU_LOAD_SETTINGS_TEXT), this,
                                                &TForm1::Load_Settings);
    Load_Settings_Action->setShortcut(QKeySequence::Open);
    File_Menu->addSeparator();
    // Its text and tooltip say whether a recording runs.
    Record_Action = File_Menu->addAction(QString(), this, &TForm1::Record_Readings);
    Record_Action->setObjectName(QStringLiteral("Record_Action"));
    File_Menu->setToolTipsVisible(true);
    File_Menu->addSeparator();
    Reconnect_Action = File_Menu->addAction(QLatin1String(MENU_RECONNECT_TEXT));
    Reconnect_Action->setObjectName(QStringLiteral("Reconnect_Action"));
    Reconnect_Action->setCheckable(true);
    Reconnect_Action->setChecked(Remembered_Reconnect());
    Reconnect_Action->setToolTip(QStringLiteral("After a lost link or an unplugged cable, connect to the same "
                                                "port again, at most %1 s apart, until Disconnect is pressed")
                                     .arg(RECONNECT_MAX_S));
    connect(Reconnect_Action, &QAction::toggled, this, [this](bool on) { Set_Reconnect(on, true); });
    // Items of other kinds go in above this separator.
    File_Menu->addSeparator();
    Quit_Action = File_Menu->addAction(QLatin1String(MENU_QUIT_TEXT), this, &QWidget::close);
    Quit_Action->setShortcut(QKeySequence::Quit);

    View_Menu = Menu_Bar->addMenu(QLatin1String(MENU_VIEW_TEXT));
    Trend_Action = View_Menu->addAction(QLatin1String(MENU_TREND_TEXT), this, &TForm1::Show_Trend);
    Trend_Action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    Help_Menu = Menu_Bar->addMenu(QLatin1String(MENU_HELP_TEXT));
    Serial_Ports_Action = Help_Menu->addAction(QLatin1String(MENU_SERIAL_PORTS_TEXT), this,
                                               &TForm1::Show_Serial_Ports);
    Serial_Ports_Action->setShortcut(QKeySequence::HelpContents);
    About_Action = Help_Menu->addAction(QLatin1String(MENU_ABOUT_TEXT), this, &TForm1::Show_About);

    Record_Label = new QLabel(Menu_Bar);
    Record_Label->setObjectName(QStringLiteral("Record_Label"));
    Record_Label->setTextFormat(Qt::PlainText);
    Record_Label->setContentsMargins(0, 0, 8, 0);
    QPalette red = Record_Label->palette();
    red.setColor(QPalette::WindowText, QColor(200, 0, 0));
    Record_Label->setPalette(red);
    Menu_Bar->setCornerWidget(Record_Label, Qt::TopRightCorner);
    Update_Record_Item();

    settings_folder = QDir::homePath();
    readings_folder = settings_folder;
}

void TForm1::Update_Menu()
{
    // Every Tick asks: only what changed goes to Qt.
    const bool can_save = Can_Save_Settings(), can_load = Can_Load_Settings();
    if (Save_Settings_Action->isEnabled() != can_save)
        Save_Settings_Action->setEnabled(can_save);
    if (Load_Settings_Action->isEnabled() != can_load)
        Load_Settings_Action->setEnabled(can_load);
    std::string why = session.Load_State_Text();
    if (why != load_tip_shown) {
        Load_Settings_Action->setToolTip(QString::fromStdString(why));
        load_tip_shown = std::move(why);
    }
    Show_Settings_Known(!session.Settings_Unknown());
}

// Connected but not yet read, the controls would show values the booster
// may not hold: they wait, disabled, and say why.
void TForm1::Show_Settings_Known(bool known)
{
    if (known == settings_known_shown)
        return;
    settings_known_shown = known;
    if (setting_tooltips.empty())
        for (QWidget *control : setting_widgets)
            setting_tooltips.emplace_back(control, QString());
    const QString waiting = QString::fromStdString(session.Load_State_Text());
    for (auto &[control, own] : setting_tooltips) {
        if (!known)
            own = control->toolTip();
        control->setEnabled(known);
        control->setToolTip(known ? own : waiting);
    }
}

void TForm1::Follow_Operator_Choices()
{
    for (int s = 0; s < SETTING_COUNT; ++s) {
        QWidget *control = setting_widgets[size_t(s)];
        if (auto *list = qobject_cast<Drop_Down *>(control))
            connect(list, &QComboBox::currentIndexChanged, this,
                    [this, s, list] { session.Operator_Chose(s, list->Item_Index()); });
        else if (auto *box = qobject_cast<Check_Box *>(control))
            connect(box, &QCheckBox::toggled, this,
                    [this, s](bool checked) { session.Operator_Chose(s, checked ? 1 : 0); });
        else if (auto *group = qobject_cast<Radio_Group *>(control))
            for (int k = 0; k < group->Entry_Count(); ++k)
                connect(group->Button(k), &QRadioButton::toggled, this,
                        [this, s, group] { session.Operator_Chose(s, group->Item_Index()); });
    }
}

QString TForm1::Save_Settings_File(const QString &path) const
{
    return From_Core(session.Save_Settings_File(File_Name(path)));
}

void TForm1::Apply_Ended()
{
    // The window is about to close: no box to answer.
    if (session.Close_Waits_For_Load())
        return;
    // Not modal: this runs inside a Tick, which must not wait on a person.
    auto *box = new QMessageBox(session.Last_Apply().outcome == Apply_Outcome::APPLIED ? QMessageBox::Information
                                                                                       : QMessageBox::Warning,
                                QLatin1String(LOAD_SETTINGS_TITLE), Apply_Message(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("Apply_Result_Box"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TForm1::Save_Settings_As()
{
    QFileDialog dialog(this, QLatin1String(SAVE_SETTINGS_TITLE), settings_folder,
                       QLatin1String(SETTINGS_FILTER));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(QLatin1String(SUGGESTED_SETTINGS_FILE));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    settings_folder = QFileInfo(path).absolutePath();
    // The link may have gone while the dialog was open.
    const QString error = Can_Save_Settings()
                              ? Save_Settings_File(path)
                              : QLatin1String(NOT_CONNECTED_NOTHING_WRITTEN);
    if (!error.isEmpty())
        Warn(this, SAVE_SETTINGS_TITLE, error);
}

void TForm1::Load_Settings()
{
    const QString path = QFileDialog::getOpenFileName(this, QLatin1String(LOAD_SETTINGS_TITLE), settings_folder,
                                                      QLatin1String(SETTINGS_FILTER));
    if (path.isEmpty())
        return;
    settings_folder = QFileInfo(path).absolutePath();
    Settings_File file;
    std::string error;
    if (!Read_Settings_File(File_Name(path), file, error)) {
        Warn(this, LOAD_SETTINGS_TITLE, From_Core(error) + QLatin1String(NOTHING_SENT));
        return;
    }
    if (!Confirm_Changes(this, path, session.Load_Preview(file.settings)))
        return;
    if (!Can_Load_Settings()) {
        Warn(this, LOAD_SETTINGS_TITLE, QLatin1String(NOT_CONNECTED_NOTHING_SENT));
        return;
    }
    Apply_Settings(file.settings);
}

void TForm1::Show_About()
{
    const QString text =
        QString::fromStdString(session.About(DORIRIVI_VERSION, ComboBox1->currentText().toStdString()));
    QMessageBox box(QMessageBox::Information, QLatin1String(ABOUT_TITLE), text, QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::Show_Serial_Ports()
{
    // Broken into lines here, at blanks only, in a label that does not wrap:
    // a message box wraps long texts itself, and breaks "/dev/ttyACM0" after
    // a slash. Selectable, so that the commands can be copied.
    QDialog dialog(this);
    dialog.setWindowTitle(QLatin1String(SERIAL_PORTS_TITLE));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(QString::fromUtf8(Port_Facts_Text(SERIAL_PORTS_COLUMNS)).trimmed(), &dialog);
    text->setObjectName(QStringLiteral("Serial_Ports_Text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(false);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}
