// The operator's one window: every control, the view the device link
// writes through, and the handlers that turn actions into commands.
#pragma once

#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "window/controls.h"
#include "core/device_state.h"
#include "core/layout.h"
#include "core/readings_file.h"
#include "core/session.h"
#include "core/settings_apply.h"
#include "core/tick_pacer.h"
#include "core/trend_store.h"
#include "core/device_view.h"
#include "platform/port_error.h"

class QLabel;
class QSocketNotifier;
class Trend_Window;

class Port_Choice;

class TForm1 : public QWidget, public Device_View, private Session_Events {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The menu bar, and below it the client area that holds Panel1 at 8, 8.
    QMenuBar *Menu_Bar;
    QWidget *Client;
    QMenu *File_Menu, *View_Menu, *Help_Menu;
    QAction *Save_Settings_Action, *Load_Settings_Action, *Record_Action, *Reconnect_Action, *Quit_Action;
    QAction *Trend_Action;
    // At the menu bar's right end: what is being recorded, while it is.
    QLabel *Record_Label;
    QAction *About_Action, *Serial_Ports_Action;

    // Containers, lamps and frames.
    QFrame *Panel1, *Panel5, *Panel6;
    Lamp *Panel2, *Panel3, *Panel4;
    QFrame *Bevel1, *Bevel2, *Bevel3, *Bevel4, *Bevel6, *Bevel7, *Bevel8, *Bevel9, *Bevel10;

    Auto_Label *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
        *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18,
        *Label19, *Label20, *Label21, *Label22, *Label23, *Label24, *Label25, *Label26, *Label27,
        *Label28, *Label29, *Label30, *Label31, *Label32, *Label33;

    Drop_Down *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7;
    Picture_Button *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8,
        *BitBtn9, *BitBtn10, *BitBtn11;
    Check_Box *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox6;
    Radio_Group *RadioGroup1;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QTimer *Timer1;

    // Creation and close.
    void FormCreate();
    void FormClose();

    // Handlers.
    void Timer1Timer();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void BitBtn10Click();
    void BitBtn11Click();
    void CheckBox1MouseUp();
    void CheckBox1KeyUp();
    void CheckBox2MouseUp();
    void CheckBox2KeyUp();
    void CheckBox3MouseUp();
    void CheckBox3KeyUp();
    void CheckBox4MouseUp();
    void CheckBox4KeyUp();
    void CheckBox6MouseUp();
    void CheckBox6KeyUp();
    void RadioGroup1Exit();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox5Change();
    void ComboBox6Change();
    void ComboBox7Change();
    void ComboBox2DblClick();

    // The view the core tells what to show.
    void Enable_Ticks() override;
    void Show_Status_Line(const char *text) override;
    void Show_Received(const char *count) override;
    void Show_Sent(const char *count) override;
    void Status_Shown() override;
    void Show_Revision(const char *text) override;
    void Show_Reading(int reading, const char *text) override;
    void Show_Lamp(int lamp, Lamp_Colour colour) override;
    void Show_Setting(int setting, int index) override;
    void Display_Reset() override;
    void Show_Connect_Caption() override;
    void Show_Disconnect_Caption() override;
    int Port_Item() override;
    const char *Port_Name(int item_index) override;
    void Open_Result(bool opened) override;
    // After "Failed to Connect": the reason on the status line, the whole
    // text and what to do in its tooltip, the line on standard error.
    void Show_Open_Failure(const Port_Error &error);

    // Lists the system's ports in ComboBox1 from its eleventh item on and
    // follows them as they come and go; then selects the port named (COMn,
    // a device name or a path), or else the port remembered from the last
    // connection. The program entry calls it; without it ComboBox1 keeps
    // its ten items.
    void Watch_Ports(const QString &named);
    Port_Choice *Ports = nullptr;

    // Reconnect Automatically: while on, a link that the operator asked for
    // (Connect, or --connect) and that is down (lost, unplugged, or never
    // opened) is tried again on the same port every RECONNECT_TICKS Ticks,
    // and at the next Tick when the port list changes, until the operator
    // presses Disconnect. remember: kept for the next start.
    void Set_Reconnect(bool on, bool remember);
    int Reconnect_Ticks_Left() const { return session.Reconnect_Ticks_Left(); }

    // The program's work apart from the widgets; the handlers call it.
    Session &Work() { return session; }
    const Session &Work() const { return session; }
    static bool Link_Up() { return Session::Link_Up(); }
    bool Can_Save_Settings() const { return session.Can_Save_Settings(); }
    bool Can_Load_Settings() const { return session.Can_Load_Settings(); }
    const Device_State &State() const { return session.State(); }
    // Empty on success, else what went wrong; an existing file is kept.
    QString Save_Settings_File(const QString &path) const;
    void Apply_Settings(const Device_Settings &wanted) { session.Apply_Settings(wanted); }
    bool Applying_Settings() const { return session.Applying_Settings(); }
    bool Close_Waits_For_Load() const { return session.Close_Waits_For_Load(); }
    QString Apply_Message() const { return QString::fromStdString(session.Apply_Message()); }

    // Readings to a CSV file: the menu item asks for the file. A failure
    // stops the recording and says why in a box that does not wait (it may
    // come inside a Tick).
    bool Start_Recording(const QString &path, Readings_File::Open_Mode mode);
    void Stop_Recording() { session.Stop_Recording(); }
    bool Recording() const { return session.Recording(); }
    const Readings_File &Readings() const { return session.Readings(); }
    // Why the last recording stopped or did not start; empty if it did not fail.
    QString Record_Message() const { return From_Core_Text(session.Record_Message()); }
    // The last hour of readings, and the window that draws them (made the
    // first time it is asked for).
    Trend_Store &Trend_Readings() { return session.Trend(); }
    Trend_Window *Show_Trend();
    Trend_Window *Trend() const { return trend_window; }

    // Controls by row of their table, as the view names them; null for any other.
    QLineEdit *Reading_Box(int reading) const;
    Lamp *Lamp_Panel(int lamp) const;
    QWidget *Setting_Widget(int setting) const;
    // The row of Settings_Table that a setting's control shows.
    static int Setting_Of(const QWidget *control);

    static QColor Lamp_Colour_Of(Lamp_Colour colour);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // Every control of the layout table, in its order (form_layout.cpp).
    void Build_Controls();
    void Wire_Handlers();
    // The operator's changes to the settings' controls, into device_state.
    void Follow_Operator_Choices();
    void Set_Keyboard_Order();
    void Fit_Outer_Size();
    int Menu_Height() const;

    void Build_Menu_Bar();
    void Update_Menu();
    void Show_Settings_Known(bool known);
    void Save_Settings_As();
    void Load_Settings();
    void Show_About();
    void Show_Serial_Ports();
    void Record_Readings();
    void Update_Record_Item();
    void Ports_Changed();
    static QString From_Core_Text(const std::string &text);

    // What the session asks of the window.
    void Start_Ticks() override;
    void Stop_Ticks() override;
    void Quiet_Ended() override;
    void Close_Now() override;
    void Open_Failed(const Port_Error &error) override;
    void Link_Lost(const std::string &line) override;
    void Reconnect_Changed(bool waiting) override;
    void Apply_Ended() override;
    void Record_Changed() override;
    void Record_Failed(const std::string &text) override;
    void Readings_Added() override;
    void Menu_Changed() override;

    Session session{this, *this};
    // Timer1 sleeps through the Ticks the session calls quiet, and bytes
    // from the line (or a hang-up) wake the window between them.
    Tick_Pacer pacer;
    // The serial workers wake the window through an eventfd: no Qt call is
    // made on their threads.
    int arrival_fd = -1;
    QSocketNotifier *arrival_notifier = nullptr;
    static void Arrival_Hook(void *form);
    static inline TForm1 *arrivals_to = nullptr; // the window the hook wakes
    void Arrived();
    void Plan_Ticks(bool on_the_beat);
    // The controls of each table's rows, found once from the layout.
    std::array<QLineEdit *, READING_COUNT> reading_boxes{};
    std::array<Lamp *, LAMP_COUNT> lamp_panels{};
    std::array<QWidget *, SETTING_COUNT> setting_widgets{};
    QByteArray port_name;
    QSize fitted_frame_margins{-1, -1};
    // The controls that Tab visits, in order.
    std::vector<QWidget *> keyboard_order;
    QString settings_folder;
    // The setting controls are disabled while the booster's settings are
    // unknown; their own tooltips, kept meanwhile.
    bool settings_known_shown = true;
    // The Load item's tooltip as last set; Load_State_Text is never empty.
    std::string load_tip_shown;
    std::vector<std::pair<QWidget *, QString>> setting_tooltips;
    QString readings_folder;
    Trend_Window *trend_window = nullptr;
    // The TXd count rises at the poll's Tick and the answer comes a Tick or
    // so later: the count is painted with the answer's readings, in their
    // pass, rather than in a pass of its own; without an answer, this much
    // later.
    static constexpr int SENT_PAINT_HOLD_MS = 200;
    QTimer *sent_paint_hold = nullptr;
    void Paint_Sent();
};

extern TForm1 *Form1;
