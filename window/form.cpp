#include "form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>

#include "Comm_Port/comm.h"
#include "core/outcome_text.h"
#include "link/link.h"
#include "link/port.h"
#include "link/protocol.h"
#include "link/tick.h"
#include "platform/serial_port.h"
#include "port_choice.h"
#include "trend_window.h"

TForm1 *Form1;

static_assert(std::char_traits<char>::length(Title_Template) == 64);
static_assert(64 + sizeof Program_Revision <= TITLE_BUFFER_SIZE);

void Build_Title(char (&title)[TITLE_BUFFER_SIZE])
{
    std::memcpy(title, Title_Template, TITLE_BUFFER_SIZE);
    char *end = static_cast<char *>(std::memchr(title, 0, TITLE_BUFFER_SIZE));
    std::memcpy(end, Program_Revision, sizeof Program_Revision);
}

namespace {

// The status line starts as a wide blank label.
const QString Blank_Status(118, QLatin1Char(' '));

QLineEdit *Make_Read_Only_Edit(QWidget *parent, const char *name, QRect geometry)
{
    auto *edit = new QLineEdit(QStringLiteral("0.0"), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setGeometry(geometry);
    return edit;
}

void Send_Switch(const Check_Box *box, uint8_t item)
{
    if (box->isChecked())
        Send_Item_Up(item);
    else
        Send_Item_Down(item);
}

void Send_Choice(const Drop_Down *box, uint8_t setting)
{
    // Only the low byte travels: no selection (-1) goes out as 0xFF.
    Send_Select(setting, static_cast<uint8_t>(box->Item_Index()));
}

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("DIZ 7730 Doririvi Manager"));
    setFont(Window_Font(13));
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Build_Menu_Bar();
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    Panel1 = Make_Panel(Client, "Panel1", {8, 8, 673, 593});
    Build_Port_Row();
    Build_Live_Row();
    Build_Settings();
    Build_Output_Panel();
    Build_Calibration_Panel();
    Build_Peak_Row();
    Build_Status_Row();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TICK_INTERVAL_MS);
    Timer1->setTimerType(Qt::PreciseTimer);

    Wire_Handlers();
    Set_Keyboard_Order();
    Show_Focus_Ring(this);

    resize(FORM_WIDTH, FORM_HEIGHT + Menu_Height());
    Update_Menu();
    // The usual place, pulled back onto a screen too small for it.
    QPoint place(FORM_LEFT, FORM_TOP);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - FORM_WIDTH)));
        place.setY(std::max(room.top(), std::min(place.y(), room.bottom() + 1 - FORM_HEIGHT - Menu_Height())));
    }
    move(place);
    ComboBox1->setFocus();
}

TForm1::~TForm1()
{
    Timer1->stop();
    if (View == &device_state)
        View = nullptr;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::Build_Port_Row()
{
    Bevel1 = Make_Bevel(Panel1, "Bevel1", {8, 0, 657, 74});
    Label1 = new Auto_Label(Panel1, "Label1", 16, 16, "Comm Port:");
    ComboBox1 = new Drop_Down(Panel1, "ComboBox1", {16, 40, 145, 24}, Port_List);
    ComboBox1->setCurrentIndex(INITIAL_PORT_INDEX);
    BitBtn1 = new Picture_Button(Panel1, "BitBtn1", {184, 40, 129, 25}, Picture::KEY, "Connect");
    BitBtn1->setToolTip(QStringLiteral("Connect to Revir Ezivave"));
    BitBtn1->setAccessibleDescription(BitBtn1->toolTip());
    BitBtn2 = new Picture_Button(Panel1, "BitBtn2", {336, 40, 129, 25}, Picture::PAINT_POT,
                                 "Write Data");
    Label30 = new Auto_Label(Panel1, "Label30", 520, 24, "RXd:");
    Label22 = new Auto_Label(Panel1, "Label22", 576, 24, "0");
    Label31 = new Auto_Label(Panel1, "Label31", 520, 48, "TXd:");
    Label23 = new Auto_Label(Panel1, "Label23", 576, 48, "0");
    // Captions name what they stand beside, for assistive technology.
    Label1->setBuddy(ComboBox1);
    Label30->setBuddy(Label22);
    Label31->setBuddy(Label23);
}

void TForm1::Build_Live_Row()
{
    Bevel2 = Make_Bevel(Panel1, "Bevel2", {8, 96, 657, 57});
    Label2 = new Auto_Label(Panel1, "Label2", 24, 104, "Input Voltage:");
    Label3 = new Auto_Label(Panel1, "Label3", 144, 104, "Output Voltage:");
    Label4 = new Auto_Label(Panel1, "Label4", 264, 104, "Output Current:");
    Edit1 = Make_Read_Only_Edit(Panel1, "Edit1", {24, 120, 105, 24});
    Edit2 = Make_Read_Only_Edit(Panel1, "Edit2", {144, 120, 105, 24});
    Edit3 = Make_Read_Only_Edit(Panel1, "Edit3", {264, 120, 105, 24});
    Panel2 = new Lamp(Panel1, "Panel2", {384, 120, 89, 25}, "IN LOW");
    Panel3 = new Lamp(Panel1, "Panel3", {472, 120, 89, 25}, "HI CURRENT");
    Panel4 = new Lamp(Panel1, "Panel4", {560, 120, 89, 25}, "ENABLED");
    const std::tuple<Auto_Label *, QLineEdit *, const char *> readings[] = {
        {Label2, Edit1, "In volts"}, {Label3, Edit2, "In volts"}, {Label4, Edit3, "In amps"}};
    for (const auto &[caption, box, unit] : readings) {
        caption->setBuddy(box);
        box->setAccessibleDescription(QLatin1String(unit));
    }
}

void TForm1::Build_Settings()
{
    struct Setting_Row {
        Auto_Label *&label;
        const char *label_name, *caption, *tooltip;
        Drop_Down *&box;
        const char *box_name;
        QRect box_geometry;
        const QStringList &entries;
        const char *placeholder;
        Auto_Label *&unit;
        const char *unit_name, *unit_text;
    };
    // The caption sits 4 px below its box's top; the unit 7 px right of it.
    const Setting_Row rows[] = {
        {Label13, "Label13", "Current Limit:", "Electronic fuse setting", ComboBox2, "ComboBox2",
         {168, 184, 73, 24}, Current_Limit_List, "30", Label5, "Label5", "Amps"},
        {Label6, "Label6", "Input Low Limit:", "Shutdown on low voltage limit", ComboBox3, "ComboBox3",
         {168, 216, 73, 24}, Input_Low_List, "10", Label7, "Label7", "Volts"},
        {Label9, "Label9", "Enable Low Limit:", "Enable if at or below this voltage", ComboBox4, "ComboBox4",
         {168, 248, 73, 24}, Enable_Low_List, "11.5", Label14, "Label14", "Volts"},
        {Label10, "Label10", "Enable High Limit:", "Disable if at or above this voltage", ComboBox5,
         "ComboBox5", {168, 280, 73, 24}, Enable_High_List, "12.0", Label15, "Label15", "Volts"},
        {Label12, "Label12", "Ignition Hold Time:", "Hold timer after ignition is off", ComboBox6,
         "ComboBox6", {496, 184, 73, 24}, Ignition_Hold_List, "15", Label11, "Label11", "Minutes"},
    };
    for (const Setting_Row &row : rows) {
        const QRect &g = row.box_geometry;
        const int label_x = g.x() < 352 ? 24 : 352;
        row.label = new Auto_Label(Panel1, row.label_name, label_x, g.y() + 4, row.caption);
        row.label->setToolTip(QString::fromLatin1(row.tooltip));
        row.box = new Drop_Down(Panel1, row.box_name, g, row.entries);
        row.box->Set_Placeholder(QString::fromLatin1(row.placeholder));
        row.box->Keep_Held_Entry();
        row.unit = new Auto_Label(Panel1, row.unit_name, g.right() + 1 + 7, g.y() + 4, row.unit_text);
        row.label->setBuddy(row.box);
        row.box->setAccessibleDescription(
            QStringLiteral("In %1. %2").arg(QString::fromLatin1(row.unit_text).toLower(), row.label->toolTip()));
    }

    RadioGroup1 = new Radio_Group(Panel1, "RadioGroup1", {24, 312, 257, 49}, "[ Electronic Fuse ]",
                                  {"Fast Blow", "Slow Blow"});
    RadioGroup1->Set_Item_Index(0);

    CheckBox1 = new Check_Box(Panel1, "CheckBox1", {352, 224, 225, 17},
                              "Enable on input at low limit", true);
    CheckBox2 = new Check_Box(Panel1, "CheckBox2", {352, 248, 281, 17},
                              "Power controlled by ignition lead", true);
    CheckBox3 = new Check_Box(Panel1, "CheckBox3", {352, 272, 281, 17},
                              "Ignition turn off timer enabled", false);
    CheckBox4 = new Check_Box(Panel1, "CheckBox4", {352, 296, 281, 17}, "Soft Start Enabled", true);
    CheckBox6 = new Check_Box(Panel1, "CheckBox6", {352, 320, 289, 17},
                              "Audible Alarm on low voltage Enabled", false);

    Label24 = new Auto_Label(Panel1, "Label24", 352, 356, "Slow Blow Time");
    ComboBox7 = new Drop_Down(Panel1, "ComboBox7", {488, 352, 81, 24}, Slow_Blow_List);
    ComboBox7->setCurrentIndex(2);
    ComboBox7->Keep_Held_Entry();
    Label24->setBuddy(ComboBox7);
}

void TForm1::Build_Output_Panel()
{
    Panel6 = Make_Panel(Panel1, "Panel6", {24, 400, 217, 89});
    Bevel3 = Make_Bevel(Panel6, "Bevel3", {8, 32, 201, 49});
    Label28 = new Auto_Label(Panel6, "Label28", 24, 8, "Set Output Voltage");
    Label29 = new Auto_Label(Panel6, "Label29", 24, 48, "Voltage Up/Down");
    BitBtn10 = new Picture_Button(Panel6, "BitBtn10", {152, 40, 25, 33}, Picture::ARROW_UP);
    BitBtn11 = new Picture_Button(Panel6, "BitBtn11", {176, 40, 25, 33}, Picture::ARROW_DOWN);
    // Pictures alone: the names are what a screen reader says.
    BitBtn10->setAccessibleName(QStringLiteral("Output voltage up"));
    BitBtn11->setAccessibleName(QStringLiteral("Output voltage down"));
}

void TForm1::Build_Calibration_Panel()
{
    Panel5 = Make_Panel(Panel1, "Panel5", {320, 400, 345, 89});
    Bevel10 = Make_Bevel(Panel5, "Bevel10", {8, 32, 105, 49});
    Bevel9 = Make_Bevel(Panel5, "Bevel9", {112, 32, 113, 49});
    Bevel8 = Make_Bevel(Panel5, "Bevel8", {224, 32, 113, 49});
    Label27 = new Auto_Label(Panel5, "Label27", 43, 9, "Calibrate Voltage and Current Display");
    Label8 = new Auto_Label(Panel5, "Label8", 22, 49, "V in");
    BitBtn4 = new Picture_Button(Panel5, "BitBtn4", {56, 40, 25, 33}, Picture::ARROW_UP);
    BitBtn5 = new Picture_Button(Panel5, "BitBtn5", {80, 40, 25, 33}, Picture::ARROW_DOWN);
    Label25 = new Auto_Label(Panel5, "Label25", 125, 49, "V out");
    BitBtn6 = new Picture_Button(Panel5, "BitBtn6", {168, 40, 25, 33}, Picture::ARROW_UP);
    BitBtn8 = new Picture_Button(Panel5, "BitBtn8", {192, 40, 25, 33}, Picture::ARROW_DOWN);
    Label26 = new Auto_Label(Panel5, "Label26", 243, 49, "I out");
    BitBtn7 = new Picture_Button(Panel5, "BitBtn7", {280, 40, 25, 33}, Picture::ARROW_UP);
    BitBtn9 = new Picture_Button(Panel5, "BitBtn9", {304, 40, 25, 33}, Picture::ARROW_DOWN);
    const std::tuple<Picture_Button *, const char *> steps[] = {
        {BitBtn4, "Input voltage calibration up"},   {BitBtn5, "Input voltage calibration down"},
        {BitBtn6, "Output voltage calibration up"},  {BitBtn8, "Output voltage calibration down"},
        {BitBtn7, "Output current calibration up"},  {BitBtn9, "Output current calibration down"}};
    for (const auto &[button, name] : steps)
        button->setAccessibleName(QLatin1String(name));
    // Calibration is for the workshop: the panel never shows.
    Panel5->hide();
}

void TForm1::Build_Peak_Row()
{
    Bevel4 = Make_Bevel(Panel1, "Bevel4", {8, 504, 649, 41});
    Label16 = new Auto_Label(Panel1, "Label16", 24, 516, "Peak Current:");
    Edit4 = Make_Read_Only_Edit(Panel1, "Edit4", {128, 512, 65, 24});
    Label17 = new Auto_Label(Panel1, "Label17", 200, 516, "Amps");
    Label18 = new Auto_Label(Panel1, "Label18", 264, 516, "Average Current:");
    Edit5 = Make_Read_Only_Edit(Panel1, "Edit5", {392, 512, 65, 24});
    Label19 = new Auto_Label(Panel1, "Label19", 464, 516, "Amps");
    BitBtn3 = new Picture_Button(Panel1, "BitBtn3", {560, 512, 89, 25}, Picture::BRUSH, "Reset");
    Label16->setBuddy(Edit4);
    Label18->setBuddy(Edit5);
    Edit4->setAccessibleDescription(QStringLiteral("In amps"));
    Edit5->setAccessibleDescription(QStringLiteral("In amps"));
}

void TForm1::Build_Status_Row()
{
    Bevel6 = Make_Bevel(Panel1, "Bevel6", {8, 552, 345, 33});
    Bevel7 = Make_Bevel(Panel1, "Bevel7", {368, 552, 297, 33});
    Label20 = new Auto_Label(Panel1, "Label20", 24, 560, "Serial Status:");
    Label21 = new Auto_Label(Panel1, "Label21", 128, 560, Blank_Status);
    Label32 = new Auto_Label(Panel1, "Label32", 376, 560, "Software Rev: ");
    Label33 = new Auto_Label(Panel1, "Label33", 488, 560, "xxxxxxxx_x");
    // Each change of the line, and of its remedy, reaches a screen reader.
    Expose_As_Status_Bar(Label21);
    Label20->setBuddy(Label21);
    Label32->setBuddy(Label33);
}

void TForm1::Wire_Handlers()
{
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    const std::pair<Picture_Button *, void (TForm1::*)()> buttons[] = {
        {BitBtn1, &TForm1::BitBtn1Click},   {BitBtn2, &TForm1::BitBtn2Click},
        {BitBtn3, &TForm1::BitBtn3Click},   {BitBtn4, &TForm1::BitBtn4Click},
        {BitBtn5, &TForm1::BitBtn5Click},   {BitBtn6, &TForm1::BitBtn6Click},
        {BitBtn7, &TForm1::BitBtn7Click},   {BitBtn8, &TForm1::BitBtn8Click},
        {BitBtn9, &TForm1::BitBtn9Click},   {BitBtn10, &TForm1::BitBtn10Click},
        {BitBtn11, &TForm1::BitBtn11Click},
    };
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);

    const std::tuple<Check_Box *, void (TForm1::*)(), void (TForm1::*)()> boxes[] = {
        {CheckBox1, &TForm1::CheckBox1MouseUp, &TForm1::CheckBox1KeyUp},
        {CheckBox2, &TForm1::CheckBox2MouseUp, &TForm1::CheckBox2KeyUp},
        {CheckBox3, &TForm1::CheckBox3MouseUp, &TForm1::CheckBox3KeyUp},
        {CheckBox4, &TForm1::CheckBox4MouseUp, &TForm1::CheckBox4KeyUp},
        {CheckBox6, &TForm1::CheckBox6MouseUp, &TForm1::CheckBox6KeyUp},
    };
    for (const auto &[box, mouse_up, key_up] : boxes) {
        connect(box, &Check_Box::Mouse_Up, this, mouse_up);
        connect(box, &Check_Box::Key_Up, this, key_up);
    }

    connect(RadioGroup1, &Radio_Group::Exit, this, &TForm1::RadioGroup1Exit);

    const std::pair<Drop_Down *, void (TForm1::*)()> lists[] = {
        {ComboBox2, &TForm1::ComboBox2Change}, {ComboBox3, &TForm1::ComboBox3Change},
        {ComboBox4, &TForm1::ComboBox4Change}, {ComboBox5, &TForm1::ComboBox5Change},
        {ComboBox6, &TForm1::ComboBox6Change}, {ComboBox7, &TForm1::ComboBox7Change},
    };
    for (const auto &[list, handler] : lists)
        connect(list, &Drop_Down::Operator_Change, this, handler);
    connect(ComboBox2, &Drop_Down::Double_Click, this, &TForm1::ComboBox2DblClick);
}

void TForm1::Set_Keyboard_Order()
{
    const QWidget *order[] = {
        ComboBox1, BitBtn1,   BitBtn2,   Edit1,     Edit2,     Edit3,     ComboBox2,
        ComboBox3, ComboBox4, ComboBox5, ComboBox6, CheckBox1, CheckBox2, CheckBox3,
        CheckBox4, CheckBox6, Edit4,     Edit5,     BitBtn3,   RadioGroup1->Button(0),
        RadioGroup1->Button(1), ComboBox7, BitBtn4, BitBtn5,   BitBtn6,   BitBtn8,
        BitBtn7,   BitBtn9,   BitBtn10,  BitBtn11,
    };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(const_cast<QWidget *>(order[i]), const_cast<QWidget *>(order[i + 1]));
}

// The outer size is the window's extent on screen, frame included; the
// frame is known only once the window manager has framed the window.
void TForm1::Fit_Outer_Size()
{
    // A maximised or full-screen window has the size the operator asked for.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QSize margins = frameGeometry().size() - geometry().size();
    if (margins == fitted_frame_margins)
        return;
    fitted_frame_margins = margins;
    resize(QSize(FORM_WIDTH, FORM_HEIGHT + Menu_Height()) - margins);
}

int TForm1::Menu_Height() const { return Menu_Bar->sizeHint().height(); }

// The menu bar sits above the client area, which keeps the whole window's
// old size, so no control moves within it.
void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int menu = Menu_Height();
    Menu_Bar->setGeometry(0, 0, width(), menu);
    Client->setGeometry(0, menu, width(), height() - menu);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    Fit_Outer_Size();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        Fit_Outer_Size();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The close stores what the device holds: in the middle of a load that
    // would be a mix of the file and the old settings. The load's remaining
    // changes go first, one a Tick, and the close follows them.
    if (settings_apply.Sending_Changes()) {
        close_after_load = true;
        event->ignore();
        return;
    }
    if (trend_window)
        trend_window->close();
    FormClose();
    event->accept();
}

// ---- creation and close

void TForm1::FormCreate()
{
    char title[TITLE_BUFFER_SIZE];
    Build_Title(title);
    Follow_Operator_Choices();
    View = &device_state;
    Link_Reset();
    setWindowTitle(QString::fromLatin1(title));
}

void TForm1::FormClose()
{
    // No Tick from here on: one that ran after the close could act on a
    // pending connect and open the port again.
    closing = true;
    Timer1->stop();
    // The store command must reach the device before the port goes: wait
    // (bounded) until it is written and drained, then end both workers.
    Send_Store();
    Link_Port.drain(SHUTDOWN_DRAIN_MS);
    Link_Port.close();
}

// ---- handlers

void TForm1::Timer1Timer()
{
    if (closing)
        return;
    // Up, and no close of the operator's under way: a close now is a loss.
    const bool up = Link_Up() && Link.conn_state != LINK_SEND_EXIT && Link.conn_state != LINK_CLOSE_WAIT;
    Link_Tick();
    if (up && !Link.connected)
        Show_Link_Lost();
    if (!Link.connected)
        settings_read = false;
    if (settings_apply.Tick(Link_Up()))
        Settings_Apply_Ended();
    if (close_after_load && !settings_apply.Sending_Changes()) {
        close();
        return;
    }
    Reconnect_Step();
    Update_Menu();
    // Nothing can happen until the next click: no wake-ups meanwhile.
    if (Link_Can_Sleep() && !Applying_Settings() && reconnect_ticks < 0)
        Timer1->stop();
}

void TForm1::BitBtn1Click()
{
    // While a try waits the button reads Disconnect: the operator ends the
    // tries, and no link is there to close.
    if (reconnect_ticks >= 0) {
        keep_connected = false;
        Stop_Reconnecting();
        return;
    }
    const bool asleep = Link_Can_Sleep();
    keep_connected = !(Link.connect_pending || Link.connected);
    Link_Connect_Click();
    if (asleep && !closing && !Timer1->isActive())
        Timer1->start();
}
void TForm1::BitBtn2Click() { Send_Store(); }
void TForm1::BitBtn3Click() { Send_Item_Down(ITEM_RESET_STATS); }
void TForm1::BitBtn4Click() { Send_Item_Up(ITEM_CAL_V_IN); }
void TForm1::BitBtn5Click() { Send_Item_Down(ITEM_CAL_V_IN); }
void TForm1::BitBtn6Click() { Send_Item_Up(ITEM_CAL_V_OUT); }
void TForm1::BitBtn8Click() { Send_Item_Down(ITEM_CAL_V_OUT); }
void TForm1::BitBtn7Click() { Send_Item_Up(ITEM_CAL_I_OUT); }
void TForm1::BitBtn9Click() { Send_Item_Down(ITEM_CAL_I_OUT); }
void TForm1::BitBtn10Click() { Send_Item_Up(ITEM_OUTPUT_VOLTAGE); }
void TForm1::BitBtn11Click() { Send_Item_Down(ITEM_OUTPUT_VOLTAGE); }

void TForm1::CheckBox1MouseUp() { Send_Switch(CheckBox1, ITEM_ENABLE_AT_LOW); }
void TForm1::CheckBox1KeyUp() { Send_Switch(CheckBox1, ITEM_ENABLE_AT_LOW); }
void TForm1::CheckBox2MouseUp() { Send_Switch(CheckBox2, ITEM_IGNITION_POWER); }
void TForm1::CheckBox2KeyUp() { Send_Switch(CheckBox2, ITEM_IGNITION_POWER); }
void TForm1::CheckBox3MouseUp() { Send_Switch(CheckBox3, ITEM_IGNITION_TIMER); }
void TForm1::CheckBox3KeyUp() { Send_Switch(CheckBox3, ITEM_IGNITION_TIMER); }
void TForm1::CheckBox4MouseUp() { Send_Switch(CheckBox4, ITEM_SOFT_START); }
void TForm1::CheckBox4KeyUp() { Send_Switch(CheckBox4, ITEM_SOFT_START); }
void TForm1::CheckBox6MouseUp() { Send_Switch(CheckBox6, ITEM_LOW_ALARM); }
void TForm1::CheckBox6KeyUp() { Send_Switch(CheckBox6, ITEM_LOW_ALARM); }

void TForm1::RadioGroup1Exit()
{
    if (RadioGroup1->Item_Index() == 0)
        Send_Item_Down(ITEM_FUSE_TYPE);
    else
        Send_Item_Up(ITEM_FUSE_TYPE);
}

void TForm1::ComboBox2Change() { Send_Choice(ComboBox2, SETTING_CURRENT_LIMIT); }
void TForm1::ComboBox3Change() { Send_Choice(ComboBox3, SETTING_INPUT_LOW_LIMIT); }
void TForm1::ComboBox4Change() { Send_Choice(ComboBox4, SETTING_ENABLE_LOW_LIMIT); }
void TForm1::ComboBox5Change() { Send_Choice(ComboBox5, SETTING_ENABLE_HIGH_LIMIT); }
void TForm1::ComboBox6Change() { Send_Choice(ComboBox6, SETTING_IGNITION_HOLD); }
void TForm1::ComboBox7Change() { Send_Choice(ComboBox7, SETTING_SLOW_BLOW_TIME); }
void TForm1::ComboBox2DblClick() { Send_Store(); }

// ---- the view

Auto_Label *TForm1::Label(int number) const
{
    switch (number) {
    case 21: return Label21;
    case 22: return Label22;
    case 23: return Label23;
    case 33: return Label33;
    default: return nullptr;
    }
}

QLineEdit *TForm1::Edit(int number) const
{
    QLineEdit *const edits[] = {Edit1, Edit2, Edit3, Edit4, Edit5};
    return number >= 1 && number <= 5 ? edits[number - 1] : nullptr;
}

Lamp *TForm1::Lamp_Panel(int number) const
{
    Lamp *const lamps[] = {Panel2, Panel3, Panel4};
    return number >= 2 && number <= 4 ? lamps[number - 2] : nullptr;
}

Drop_Down *TForm1::Combo(int number) const
{
    Drop_Down *const lists[] = {ComboBox1, ComboBox2, ComboBox3, ComboBox4,
                                ComboBox5, ComboBox6, ComboBox7};
    return number >= 1 && number <= 7 ? lists[number - 1] : nullptr;
}

Check_Box *TForm1::Check(int number) const
{
    switch (number) {
    case 1: return CheckBox1;
    case 2: return CheckBox2;
    case 3: return CheckBox3;
    case 4: return CheckBox4;
    case 6: return CheckBox6;
    default: return nullptr;
    }
}

QColor TForm1::Lamp_Colour_Of(Lamp_Colour colour)
{
    switch (colour) {
    case CL_LIME: return QColor(0, 255, 0);
    case CL_RED: return QColor(255, 0, 0);
    case CL_BTN_FACE: break;
    }
    return QGuiApplication::palette().color(QPalette::Button);
}

void TForm1::Enable_Ticks() { Timer1->start(); }

void TForm1::Set_Label_Caption(int label, const char *text)
{
    if (Auto_Label *target = Label(label))
        target->Set_Caption(QString::fromLatin1(text));
    // A reason's remedy belongs to the failure it explains.
    if (label == LABEL_SERIAL_STATUS)
        Label21->setToolTip(QString());
}

void TForm1::Set_Edit_Text(int edit, const char *text)
{
    // The same value again would raise a text event and a repaint, and
    // drop the operator's selection.
    if (QLineEdit *target = Edit(edit); target && target->text() != QLatin1String(text))
        target->setText(QString::fromLatin1(text));
}

void TForm1::Set_Lamp_Colour(int panel, Lamp_Colour colour)
{
    if (Lamp *target = Lamp_Panel(panel))
        target->Set_Colour(Lamp_Colour_Of(colour));
}

int TForm1::Combo_Item_Index(int combo)
{
    const Drop_Down *target = Combo(combo);
    return target ? target->Item_Index() : -1;
}

void TForm1::Set_Combo_Item_Index(int combo, int index)
{
    if (combo >= 2)
        if (Drop_Down *target = Combo(combo))
            target->Set_Item_Index(index);
}

void TForm1::Set_Check(int box, bool checked)
{
    if (Check_Box *target = Check(box))
        target->setChecked(checked);
}

void TForm1::Set_Radio_Item_Index(int index) { RadioGroup1->Set_Item_Index(index); }

void TForm1::Display_Reset()
{
    Show_Connect_Caption();
    for (int edit = 1; edit <= 5; ++edit)
        Set_Edit_Text(edit, "0.0");
    for (int panel = 2; panel <= 4; ++panel)
        Set_Lamp_Colour(panel, CL_BTN_FACE);
    Label21->Set_Caption(QString());
    Label21->setToolTip(QString());
}

// The tooltip stays as the layout gives it; the accessible description
// says what a click does now.
void TForm1::Show_Connect_Caption()
{
    BitBtn1->setText(QStringLiteral("Connect"));
    BitBtn1->setAccessibleDescription(QStringLiteral("Connect to Revir Ezivave"));
}

void TForm1::Show_Disconnect_Caption()
{
    BitBtn1->setText(QStringLiteral("Disconnect"));
    BitBtn1->setAccessibleDescription(QStringLiteral("Disconnect from Revir Ezivave"));
}

const char *TForm1::Port_Name(int item_index)
{
    if (item_index < FIRST_FOUND_ITEM || item_index >= ComboBox1->count())
        return nullptr;
    port_name = ComboBox1->itemData(item_index, PORT_PATH_ROLE).toString().toLocal8Bit();
    return port_name.isEmpty() ? nullptr : port_name.constData();
}

void TForm1::Open_Result(bool opened)
{
    if (opened) {
        const int item = ComboBox1->Item_Index();
        Remember_Port(ComboBox1, item);
        const char *name = item < 0 ? nullptr : item < PORT_NAME_COUNT ? Port_Names[item] : Port_Name(item);
        char path[PATH_MAX];
        open_device = name && Serial_Device_Path(name, path, sizeof path) ? QString::fromLocal8Bit(path) : QString();
        return;
    }
    Show_Open_Failure(Comm_Last_Error());
}

void TForm1::Show_Open_Failure(const Port_Error &error)
{
    if (error.kind == Port_Error_Kind::NONE)
        return;
    // The status line gets the kind (and a busy port's holder); the system's
    // words for the error go to the tooltip and standard error.
    const QString head = Label21->text() + QStringLiteral(": ");
    const QString line = head + QString::fromLocal8Bit(error.text);
    QString shown = error.kind == Port_Error_Kind::BUSY ? line
                                                        : head + QString::fromLatin1(Port_Error_Kind_Text(error.kind));
    // A holder's name and PID must show: when they do not fit after the
    // head, the reason stands alone.
    const int room = Bevel7->x() - 2 - Label21->x();
    if (error.kind == Port_Error_Kind::BUSY && Label21->fontMetrics().horizontalAdvance(shown) > room) {
        shown = QString::fromLocal8Bit(error.text);
        shown[0] = shown[0].toUpper();
    }
    Label21->Set_Caption(shown);
    // The line ends where the next frame begins; the tooltip has it whole.
    Label21->resize(std::min(Label21->width(), Bevel7->x() - 2 - Label21->x()), Label21->height());
    Label21->setToolTip(line + QStringLiteral("\n") + QString::fromLocal8Bit(Remedy(error)));
    // For whoever started the program from a terminal, or reads its log.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TForm1::Show_Link_Lost()
{
    // The display stays reset as ever; the tooltip keeps why.
    const bool unplugged = !open_device.isEmpty() && !QFileInfo::exists(open_device);
    const QString line = QStringLiteral("Link lost at %1: %2")
                             .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                  unplugged ? QStringLiteral("the port was unplugged")
                                            : QStringLiteral("no status from the booster for %1 s")
                                                  .arg(WATCHDOG_TICKS * TICK_INTERVAL_MS / 1000));
    Label21->setToolTip(line);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TForm1::Watch_Ports(const QString &named)
{
    if (!Ports) {
        Ports = new Port_Choice(ComboBox1, this);
        Ports->Changed = [this] { Ports_Changed(); };
    }
    Ports->Choose_At_Start(named);
}

// ---- reconnecting

void TForm1::Set_Reconnect(bool on, bool remember)
{
    {
        const QSignalBlocker quiet(Reconnect_Action);
        Reconnect_Action->setChecked(on);
    }
    if (remember)
        Remember_Reconnect(on);
    if (!on)
        Stop_Reconnecting();
}

void TForm1::Reconnect_Step()
{
    // A read-settings step may be left over from a failed open: it is no
    // link; a disconnect under way is.
    const bool down = !Link.connected && !Link.connect_pending && !Link.disconnect_pending && !Link.port_open &&
                      Link.conn_state != LINK_SEND_EXIT && Link.conn_state != LINK_CLOSE_WAIT;
    // Off, a link that goes down stays down until the next Connect.
    if (down && !Reconnect_Action->isChecked())
        keep_connected = false;
    if (!keep_connected || !down) {
        if (reconnect_ticks >= 0)
            Stop_Reconnecting();
        return;
    }
    if (reconnect_ticks < 0) {
        // The try's port opens at the Tick after the one that asks for it.
        reconnect_ticks = RECONNECT_TICKS - 1;
        Show_Disconnect_Caption();
        BitBtn1->setAccessibleDescription(QStringLiteral("Trying %1 again every %2 s; Disconnect stops trying")
                                              .arg(ComboBox1->currentText())
                                              .arg(RECONNECT_TICKS * TICK_INTERVAL_MS / 1000));
        return;
    }
    if (--reconnect_ticks > 0)
        return;
    // The click's own flags: the next Tick opens the port and reads the settings.
    reconnect_ticks = -1;
    Link_Connect_Click();
}

void TForm1::Stop_Reconnecting()
{
    if (reconnect_ticks < 0)
        return;
    reconnect_ticks = -1;
    Show_Connect_Caption();
}

// A cable came or went: when the chosen port may be back, try it at the
// next Tick rather than at the end of the wait.
void TForm1::Ports_Changed()
{
    const int chosen = ComboBox1->Item_Index();
    const bool absent = chosen >= FIRST_FOUND_ITEM &&
                        ComboBox1->itemData(chosen, PORT_STATE_ROLE).toInt() == PORT_ABSENT;
    if (reconnect_ticks > 1 && !absent)
        reconnect_ticks = 1;
}
