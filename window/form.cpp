#include "window/form.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <tuple>

#include <sys/eventfd.h>
#include <unistd.h>

#include "core/open_failure.h"
#include "core/outcome_text.h"
#include "window/plain_tip.h"
#include "window/port_choice.h"
#include "window/trend_window.h"

TForm1 *Form1;

// The order matters: the menu bar must exist before its height is asked for, and the controls
// before their signals are connected, since their pointers have no value until then. No timer is
// started here.
TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(FORM_CAPTION));
    setFont(Window_Font(13));
    QPalette face = palette();
    // The form's ground takes the button colour, the same palette role that Lamp_Colour_Of gives
    // an unlit lamp.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Build_Menu_Bar();
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    Build_Controls();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TICK_INTERVAL_MS);
    // Qt's default coarse timer may stray by about 5 % of the interval; the session counts its
    // waits in Ticks.
    Timer1->setTimerType(Qt::PreciseTimer);
    sent_paint_hold = new QTimer(this);
    sent_paint_hold->setSingleShot(true);
    sent_paint_hold->setInterval(SENT_PAINT_HOLD_MS);
    connect(sent_paint_hold, &QTimer::timeout, this, &TForm1::Paint_Sent);

    Wire_Handlers();
    Set_Keyboard_Order();
    Show_Focus_Ring(this);

    // A first size without regard to the frame, which Fit_Outer_Size takes off once it is known.
    resize(FORM_WIDTH, FORM_HEIGHT + Menu_Height());
    Update_Menu();
    // The usual place, pulled back onto a screen too small for it.
    QPoint place(FORM_LEFT, FORM_TOP);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. The inner min pulls the form
        // left and the outer max wins over it: in a room from 0 to 799, a form 900 wide would get
        // 800 - 900 = -100, which becomes 0, so the top left corner stays on screen.
        place.setX(std::max(room.left(), std::min(place.x(), room.right() + 1 - FORM_WIDTH)));
        place.setY(std::max(room.top(), std::min(place.y(), room.bottom() + 1 - FORM_HEIGHT - Menu_Height())));
    }
    move(place);
    ComboBox1->setFocus();
}

TForm1::~TForm1()
{
    Timer1->stop();
    // The serial workers end before the window their hook posts to.
    if (arrivals_to == this) {
        Session::Release_Port();
        Tell_Link_Arrivals(nullptr, nullptr);
        arrivals_to = nullptr;
    }
    if (arrival_fd >= 0) {
        delete arrival_notifier;
        ::close(arrival_fd);
    }
    // The controls outlive device_state while the base class deletes them,
    // and a focus leaving a list as it goes still signals a change.
    for (QObject *control : findChildren<QWidget *>())
        QObject::disconnect(control, nullptr, this, nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

// Connects each control to its handler by tables of member pointers. ComboBox1 is absent: its
// choice is read when the port is needed, through Port_Item and Port_Name.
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
    // A double click on this list does what BitBtn2 does: both end in Store_Click.
    connect(ComboBox2, &Drop_Down::Double_Click, this, &TForm1::ComboBox2DblClick);
}

// The outer size is the window's extent on screen, frame included; the
// frame is known only once the window manager has framed the window.
void TForm1::Fit_Outer_Size()
{
    // A maximised or full-screen window has the size the operator asked for.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    // What the frame adds to the window: 2 by 30, say, for one pixel at each side and a title bar
    // of 29 with one pixel below.
    const QSize margins = frameGeometry().size() - geometry().size();
    // The stored margins begin at -1, -1, which no frame has, so the first call goes on even
    // without a frame. After that, equal margins end it here, and a move does not undo a size the
    // operator gave the window.
    if (margins == fitted_frame_margins)
        return;
    // Kept before the resize, so that a move event arising from it finds the margins already
    // fitted.
    fitted_frame_margins = margins;
    resize(QSize(FORM_WIDTH, FORM_HEIGHT + Menu_Height()) - margins);
}

// The size hint rather than the bar's present height, because the constructor needs it before the
// first resize event has laid the bar out.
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
    // The frame may still be unknown at this point; moveEvent tries again when the window manager
    // places the window.
    Fit_Outer_Size();
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Before the window is shown its frame is not known, so the constructor's own move must not
    // count as a fit.
    if (isVisible())
        Fit_Outer_Size();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The close stores what the device holds: in the middle of a load that
    // would be a mix of the file and the old settings. The load's remaining
    // changes go first, one a Tick, and the close follows them.
    if (!session.Close_Requested()) {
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
    session.Start();
    // Without the wake the window ticks every 50 ms throughout.
    arrival_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (arrival_fd >= 0) {
        arrival_notifier = new QSocketNotifier(arrival_fd, QSocketNotifier::Read, this);
        connect(arrival_notifier, &QSocketNotifier::activated, this, &TForm1::Arrived);
        Tell_Link_Arrivals(&TForm1::Arrival_Hook, this);
        arrivals_to = this;
    }
    setWindowTitle(QString::fromLatin1(title));
}

void TForm1::FormClose() { session.Close(); }

// ---- handlers

void TForm1::Timer1Timer()
{
    // The quiet Ticks slept through count down first, as if they had run.
    session.Pass_Quiet_Ticks(pacer.Fired(Steady_Ms()));
    session.Tick();
    Plan_Ticks(true);
}
void TForm1::BitBtn1Click() { session.Connect_Click(); }
void TForm1::BitBtn2Click() { session.Store_Click(); }
void TForm1::BitBtn3Click() { session.Button_Click(3); }
void TForm1::BitBtn4Click() { session.Button_Click(4); }
void TForm1::BitBtn5Click() { session.Button_Click(5); }
void TForm1::BitBtn6Click() { session.Button_Click(6); }
void TForm1::BitBtn8Click() { session.Button_Click(8); }
void TForm1::BitBtn7Click() { session.Button_Click(7); }
void TForm1::BitBtn9Click() { session.Button_Click(9); }
void TForm1::BitBtn10Click() { session.Button_Click(10); }
void TForm1::BitBtn11Click() { session.Button_Click(11); }

// Both signals come after the toggle, so isChecked() is already the new state. Key_Up follows any
// key, so an unchanged state can be reported again.
void TForm1::CheckBox1MouseUp() { session.Setting_Changed(Setting_Of(CheckBox1), CheckBox1->isChecked()); }
void TForm1::CheckBox1KeyUp() { session.Setting_Changed(Setting_Of(CheckBox1), CheckBox1->isChecked()); }
void TForm1::CheckBox2MouseUp() { session.Setting_Changed(Setting_Of(CheckBox2), CheckBox2->isChecked()); }
void TForm1::CheckBox2KeyUp() { session.Setting_Changed(Setting_Of(CheckBox2), CheckBox2->isChecked()); }
void TForm1::CheckBox3MouseUp() { session.Setting_Changed(Setting_Of(CheckBox3), CheckBox3->isChecked()); }
void TForm1::CheckBox3KeyUp() { session.Setting_Changed(Setting_Of(CheckBox3), CheckBox3->isChecked()); }
void TForm1::CheckBox4MouseUp() { session.Setting_Changed(Setting_Of(CheckBox4), CheckBox4->isChecked()); }
void TForm1::CheckBox4KeyUp() { session.Setting_Changed(Setting_Of(CheckBox4), CheckBox4->isChecked()); }
void TForm1::CheckBox6MouseUp() { session.Setting_Changed(Setting_Of(CheckBox6), CheckBox6->isChecked()); }
void TForm1::CheckBox6KeyUp() { session.Setting_Changed(Setting_Of(CheckBox6), CheckBox6->isChecked()); }

// Reported when the focus leaves the group, not at each click, so the session gets the final
// choice; -1 stands for none.
void TForm1::RadioGroup1Exit() { session.Setting_Changed(Setting_Of(RadioGroup1), RadioGroup1->Item_Index()); }

// The index is -1 when the typed text begins no entry, and it is passed on as it is.
void TForm1::ComboBox2Change() { session.Setting_Changed(Setting_Of(ComboBox2), ComboBox2->Item_Index()); }
void TForm1::ComboBox3Change() { session.Setting_Changed(Setting_Of(ComboBox3), ComboBox3->Item_Index()); }
void TForm1::ComboBox4Change() { session.Setting_Changed(Setting_Of(ComboBox4), ComboBox4->Item_Index()); }
void TForm1::ComboBox5Change() { session.Setting_Changed(Setting_Of(ComboBox5), ComboBox5->Item_Index()); }
void TForm1::ComboBox6Change() { session.Setting_Changed(Setting_Of(ComboBox6), ComboBox6->Item_Index()); }
void TForm1::ComboBox7Change() { session.Setting_Changed(Setting_Of(ComboBox7), ComboBox7->Item_Index()); }
void TForm1::ComboBox2DblClick() { session.Store_Click(); }

// ---- what the session asks

void TForm1::Start_Ticks()
{
    if (Timer1->isActive())
        return;
    pacer.Restart(Steady_Ms());
    Timer1->start(TICK_INTERVAL_MS);
}

void TForm1::Stop_Ticks()
{
    Timer1->stop();
    // With the Ticks stopped no answer will come to end the hold, so a held count is painted at
    // once.
    Paint_Sent();
}

void TForm1::Quiet_Ended()
{
    if (Timer1->isActive() && pacer.Quiet() > 0)
        Timer1->start(static_cast<int>(pacer.Cut(Steady_Ms())));
}

// Ticks driven by hand (the timer stopped) are left as they are.
void TForm1::Plan_Ticks(bool on_the_beat)
{
    if (!Timer1->isActive())
        return;
    const int quiet = arrivals_to == this ? session.Quiet_Ticks() : 0;
    const int64_t wait = pacer.Plan(Steady_Ms(), quiet);
    if (quiet == 0 && (on_the_beat || Timer1->interval() == TICK_INTERVAL_MS)) {
        if (Timer1->interval() != TICK_INTERVAL_MS)
            Timer1->start(TICK_INTERVAL_MS);
        return;
    }
    Timer1->start(static_cast<int>(wait));
}

// On a serial worker: only wakes the window. Wakes before it looks add up
// in the eventfd's count and cost one look.
void TForm1::Arrival_Hook(void *form)
{
    const uint64_t one = 1;
    (void)!::write(static_cast<TForm1 *>(form)->arrival_fd, &one, sizeof one);
}

// What came is shown now rather than at the next Tick, the quiet Ticks whose
// time has come passed first.
void TForm1::Arrived()
{
    uint64_t count;
    (void)!::read(arrival_fd, &count, sizeof count);
    if (!Timer1->isActive() || session.Closing())
        return;
    session.Pass_Quiet_Ticks(pacer.Due(Steady_Ms()));
    session.Take_Arrived();
    Plan_Ticks(false);
}

// Leads back into closeEvent, which asks the session once more whether the close may go ahead.
void TForm1::Close_Now() { close(); }

void TForm1::Menu_Changed() { Update_Menu(); }

// ---- the view

QLineEdit *TForm1::Reading_Box(int reading) const
{
    // A row outside the table gives null, which the callers test for, so an unknown reading is
    // ignored.
    return reading >= 0 && reading < READING_COUNT ? reading_boxes[size_t(reading)] : nullptr;
}

Lamp *TForm1::Lamp_Panel(int lamp) const { return lamp >= 0 && lamp < LAMP_COUNT ? lamp_panels[size_t(lamp)] : nullptr; }

QWidget *TForm1::Setting_Widget(int setting) const
{
    return setting >= 0 && setting < SETTING_COUNT ? setting_widgets[size_t(setting)] : nullptr;
}

int TForm1::Setting_Of(const QWidget *control)
{
    // The control is looked up by its object name, which must therefore stay the name in the
    // layout table. A control not found there gives -1.
    const Control_Layout *c = Find_Control(control->objectName().toStdString());
    return c ? c->row : -1;
}

QColor TForm1::Lamp_Colour_Of(Lamp_Colour colour)
{
    switch (colour) {
    case CL_LIME: return QColor(0, 255, 0);
    case CL_RED: return QColor(255, 0, 0);
    // Leaves the switch for the palette's button colour, looked up at each call so that it follows
    // a change of palette.
    case CL_BTN_FACE: break;
    }
    return QGuiApplication::palette().color(QPalette::Button);
}

void TForm1::Enable_Ticks()
{
    pacer.Restart(Steady_Ms());
    Timer1->start(TICK_INTERVAL_MS);
}

void TForm1::Show_Status_Line(const char *text)
{
    Label21->Set_Caption(QString::fromLatin1(text));
    // A reason's remedy belongs to the failure it explains.
    Label21->setToolTip(QString());
}

void TForm1::Show_Received(const char *count) { Label22->Set_Caption(QString::fromLatin1(count)); }

void TForm1::Show_Sent(const char *count)
{
    const QString text = QString::fromLatin1(count);
    if (text == Label23->text())
        return;
    const QRect was = Label23->geometry();
    // The hold starts with the first new count and is not prolonged by later ones, as updates are
    // then already off. A hidden window needs no hold.
    if (Label23->updatesEnabled() && isVisible()) {
        Label23->setUpdatesEnabled(false);
        sent_paint_hold->start();
    }
    Label23->Set_Caption(text);
    // A count of another width moves the label's edge: that is painted now.
    if (Label23->geometry() != was) {
        Paint_Sent();
        // Both rectangles are united so that the parent also repaints the strip a narrower label
        // gives up. From 9 to 10 the label widens and is painted now; from 10 to 11, with digits
        // of equal width, it stays held.
        Label23->parentWidget()->update(was | Label23->geometry());
    }
}

void TForm1::Status_Shown() { Paint_Sent(); }

void TForm1::Paint_Sent()
{
    // Stopped first, so that an old timeout cannot cut short the next hold. Turning updates back
    // on makes Qt repaint the label; when nothing is held, nothing happens.
    sent_paint_hold->stop();
    if (!Label23->updatesEnabled())
        Label23->setUpdatesEnabled(true);
}

void TForm1::Show_Revision(const char *text) { Label33->Set_Caption(QString::fromLatin1(text)); }

void TForm1::Show_Reading(int reading, const char *text)
{
    // The same value again would raise a text event and a repaint, and
    // drop the operator's selection.
    if (QLineEdit *target = Reading_Box(reading); target && target->text() != QLatin1String(text))
        target->setText(QString::fromLatin1(text));
}

void TForm1::Show_Lamp(int lamp, Lamp_Colour colour)
{
    if (Lamp *target = Lamp_Panel(lamp))
        target->Set_Colour(Lamp_Colour_Of(colour));
}

void TForm1::Show_Setting(int setting, int index)
{
    QWidget *target = Setting_Widget(setting);
    // The kind of control decides how the index is shown. An unknown setting gives a null target,
    // which fails every cast and changes nothing. For a check box 1 means checked and any other
    // value, -1 included, unchecked. None of these raises the operator signals, so a value from
    // the device is not sent back as a command.
    if (auto *list = qobject_cast<Drop_Down *>(target))
        list->Set_Item_Index(index);
    else if (auto *box = qobject_cast<Check_Box *>(target))
        box->setChecked(index == 1);
    else if (auto *group = qobject_cast<Radio_Group *>(target))
        group->Set_Item_Index(index);
}

int TForm1::Port_Item() { return ComboBox1->Item_Index(); }

// Clears the readings, lamps and status line; the counts, the revision and the settings keep what
// they show. The status tooltip goes too, so a reason given by Link_Lost survives only when it is
// set after this.
void TForm1::Display_Reset()
{
    Show_Connect_Caption();
    for (int r = 0; r < READING_COUNT; ++r)
        Show_Reading(r, Tenths_Text({}).c_str());
    for (int k = 0; k < LAMP_COUNT; ++k)
        Show_Lamp(k, CL_BTN_FACE);
    Label21->Set_Caption(QString());
    Label21->setToolTip(QString());
}

// The tooltip stays as the layout gives it; the accessible description
// says what a click does now.
void TForm1::Show_Connect_Caption()
{
    BitBtn1->setText(QStringLiteral("Connect"));
    BitBtn1->setAccessibleDescription(QString::fromLatin1(CONNECT_DESCRIPTION));
}

void TForm1::Show_Disconnect_Caption()
{
    BitBtn1->setText(QStringLiteral("Disconnect"));
    BitBtn1->setAccessibleDescription(QString::fromLatin1(DISCONNECT_DESCRIPTION));
}

const char *TForm1::Port_Name(int item_index)
{
    // The items before FIRST_FOUND_ITEM, and -1 for no choice, give null here.
    if (item_index < FIRST_FOUND_ITEM || item_index >= ComboBox1->count())
        return nullptr;
    // Kept in a member because the caller gets a bare pointer into it, valid until the next call
    // or the window's end.
    port_name = ComboBox1->itemData(item_index, PORT_PATH_ROLE).toString().toLocal8Bit();
    return port_name.isEmpty() ? nullptr : port_name.constData();
}

void TForm1::Open_Result(bool opened)
{
    // A port is remembered once it has opened, so a failed try does not replace the last good one.
    if (opened)
        Remember_Port(ComboBox1, ComboBox1->Item_Index());
}

void TForm1::Open_Failed(const Port_Error &error) { Show_Open_Failure(error); }

void TForm1::Show_Open_Failure(const Port_Error &error)
{
    if (error.kind == Port_Error_Kind::NONE)
        return;
    // The text is built on what the status line shows now, so that line must be set before this is
    // called.
    const Open_Failure_Texts texts = Open_Failure_Text(Label21->text().toStdString(), error);
    const QString line = QString::fromLocal8Bit(texts.line);
    QString shown = QString::fromLocal8Bit(texts.shown);
    // A holder's name and PID must show: when they do not fit after the
    // head, the reason stands alone.
    const int room = Bevel7->x() - 2 - Label21->x();
    if (error.kind == Port_Error_Kind::BUSY && Label21->fontMetrics().horizontalAdvance(shown) > room)
        shown = QString::fromLocal8Bit(texts.alone);
    // Set_Caption fits the label to the whole text, so the cut to the room must follow it. With
    // Label21 at 10 and Bevel7 at 200, at most 200 - 2 - 10 = 188 pixels remain.
    Label21->Set_Caption(shown);
    // The line ends where the next frame begins; the tooltip has it whole.
    Label21->setFixedSize(std::min(Label21->width(), Bevel7->x() - 2 - Label21->x()), Label21->height());
    Label21->setToolTip(Plain_Tip(QString::fromLocal8Bit(texts.tooltip)));
    // For whoever started the program from a terminal, or reads its log.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TForm1::Link_Lost(const std::string &line)
{
    // The display stays reset as ever; the tooltip keeps why.
    Label21->setToolTip(Plain_Tip(QString::fromStdString(line)));
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void TForm1::Watch_Ports(const QString &named)
{
    // A later call keeps the existing list and its callback and just chooses again.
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
        // Ticking the item from the program must not raise its signals as if the operator had done
        // it. The block ends with the inner braces, before the session is told.
        const QSignalBlocker quiet(Reconnect_Action);
        Reconnect_Action->setChecked(on);
    }
    if (remember)
        Remember_Reconnect(on);
    session.Set_Reconnect(on);
}

void TForm1::Reconnect_Changed(bool waiting)
{
    // Nothing is undone when the waiting ends: the description stays until one of the two caption
    // methods replaces it.
    if (waiting)
        BitBtn1->setAccessibleDescription(QStringLiteral("Trying %1 again, at most %2 s apart; Disconnect stops trying")
                                              .arg(ComboBox1->currentText())
                                              .arg(RECONNECT_MAX_S));
}

// A cable came or went: when the chosen port may be back, try it at the
// next Tick rather than at the end of the wait.
void TForm1::Ports_Changed()
{
    // A chosen item before FIRST_FOUND_ITEM, or none at all (-1), has no known state and so does
    // not count as absent: the session is then told true, that a try may be worthwhile.
    const int chosen = ComboBox1->Item_Index();
    const bool absent = chosen >= FIRST_FOUND_ITEM &&
                        ComboBox1->itemData(chosen, PORT_STATE_ROLE).toInt() == PORT_ABSENT;
    session.Ports_Changed(!absent);
}
