// The operator window driven by real Qt Test mouse and key events, with the
// frames each action sends read back from a fake port.
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/window/numbered.h"
#include "core/layout.h"
#include "link/link.h"
#include "link/protocol.h"
#include "link/response.h"
#include "link/tick.h"
#include "platform/port_error.h"
#include "tests/link/fake_port.h"
#include "tests/support/stderr_capture.h"
#include "tests/window/dialogs.h"
#include "tests/window/form_fixture.h"
#include "tests/window/frames.h"
#include "window/form.h"
#include "window/plain_tip.h"

namespace {

// Active as well, for the tests of focus and keys.
class Window : public Form_Fixture {
protected:
    // Builds on the fixture's SetUp, then makes the window the active one, because Qt gives the
    // keyboard focus to widgets of the active window and the tests here read
    // QApplication::focusWidget(). The order matters: the form must exist before it can be
    // activated, and the transmit queue is emptied last, so that frames caused by showing and
    // activating the form are not charged to the test.
    void SetUp() override
    {
        Form_Fixture::SetUp();
        // An ASSERT inside the fixture's SetUp returns from that function only, so control comes
        // back here even when it failed. Without this check the lines below would go on to use a
        // form that may not have been set up.
        if (HasFatalFailure())
            return;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The result is dropped on purpose: the call is made to empty the queue, so that a test's
        // first Sent() has nothing but the test's own frames.
        Take_Tx();
    }

    // Lets Qt deliver what is still posted before the bytes are read, so that a frame queued by a
    // delayed event is counted too. Reading also empties the queue: a second call returns just
    // what was sent since the first, which is why several tests call Sent() for its effect and
    // ignore the result.
    Bytes Sent()
    {
        QCoreApplication::processEvents();
        return Take_Tx();
    }
};

// Null when no widget of the application has the focus, so it is of use only while the window is
// active, as Window::SetUp leaves it.
QWidget *Focused() { return QApplication::focusWidget(); }

void Left_Click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Gives the widget the focus and then sends the key to whichever widget really holds it. The two
// can differ, as a composite control may hand its focus to an inner part, and a real keyboard
// would reach that part. The press and the release go to the widget that had the focus before the
// press.
void Key_Click(QWidget *widget, Qt::Key key)
{
    widget->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(Focused(), key);
}

// Opens the list with the keyboard, as the operator would, and clicks a row.
void Pick(Drop_Down *box, int row)
{
    // The popup is opened with F4 and not with a click, which takes the mouse out of the opening
    // and leaves one click for the choice. An ASSERT in this helper ends the helper alone; the
    // test is then marked as failed but carries on in its own body.
    box->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(box, Qt::Key_F4);
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QModelIndex index = list->model()->index(row, 0);
    // With at most 8 rows visible, a row such as 25 of ComboBox2 starts outside the viewport,
    // where a click would miss it. Scrolling comes first because visualRect() gives the place at
    // the current scroll position; taken earlier, the point would be out of date.
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    // The pointer is moved onto the row before the click, as a hand would do it, so that the list
    // sees the pointer arrive and then the press and release at the same point.
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_FALSE(list->isVisible());
}

// Types into a drop-down list as a whole-text-selected box takes it.
void Type_Over(Drop_Down *box, const char *text)
{
    // With everything selected, the first key replaces the old text instead of adding to it. The
    // keys then arrive one at a time, so a text of two letters makes two changes and, for a
    // setting, two frames.
    box->setFocus(Qt::TabFocusReason);
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, QString::fromLatin1(text));
}

// ---- every operator action and the frame it queues

struct Action {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and must differ from the other names in the table.
    const char *name;
    // Run by the test against a live form. An ASSERT in it returns from the function alone, after
    // which the test still compares the bytes sent up to then.
    std::function<void(TForm1 &)> act;
    // The complete byte sequence, not a part to look for. Empty means that the action must send
    // nothing.
    Bytes expected;
};

// The check box rows follow one rule: a mouse or key release on the box sends the state it then
// shows, Up for checked and Down for unchecked, whether or not it toggled. CheckBox1 starts
// checked, so a left click clears it and sends Down, while a right click leaves it checked and
// sends Up. CheckBox3 starts unchecked, so its rows are the other way round. A row must therefore
// be written from the box's state at start, and each row gets a fresh form.
const Action Actions[] = {
    {"BitBtn2_click", [](TForm1 &f) { Left_Click(f.BitBtn2); }, Store()},
    {"BitBtn3_click", [](TForm1 &f) { Left_Click(f.BitBtn3); }, Down(ITEM_RESET_STATS)},
    {"BitBtn10_click", [](TForm1 &f) { Left_Click(f.BitBtn10); }, Up(ITEM_OUTPUT_VOLTAGE)},
    {"BitBtn11_click", [](TForm1 &f) { Left_Click(f.BitBtn11); }, Down(ITEM_OUTPUT_VOLTAGE)},
    // The calibration buttons sit on the hidden panel; their events still work.
    {"BitBtn4_click", [](TForm1 &f) { Left_Click(f.BitBtn4); }, Up(ITEM_CAL_V_IN)},
    {"BitBtn5_click", [](TForm1 &f) { Left_Click(f.BitBtn5); }, Down(ITEM_CAL_V_IN)},
    {"BitBtn6_click", [](TForm1 &f) { Left_Click(f.BitBtn6); }, Up(ITEM_CAL_V_OUT)},
    {"BitBtn8_click", [](TForm1 &f) { Left_Click(f.BitBtn8); }, Down(ITEM_CAL_V_OUT)},
    {"BitBtn7_click", [](TForm1 &f) { Left_Click(f.BitBtn7); }, Up(ITEM_CAL_I_OUT)},
    {"BitBtn9_click", [](TForm1 &f) { Left_Click(f.BitBtn9); }, Down(ITEM_CAL_I_OUT)},
    {"BitBtn3_space", [](TForm1 &f) { Key_Click(f.BitBtn3, Qt::Key_Space); }, Down(ITEM_RESET_STATS)},
    {"BitBtn2_return", [](TForm1 &f) { Key_Click(f.BitBtn2, Qt::Key_Return); }, Store()},

    // Check boxes: the state shown after the action.
    {"CheckBox1_left", [](TForm1 &f) { Left_Click(f.CheckBox1); }, Down(ITEM_ENABLE_AT_LOW)},
    {"CheckBox1_space", [](TForm1 &f) { Key_Click(f.CheckBox1, Qt::Key_Space); }, Down(ITEM_ENABLE_AT_LOW)},
    {"CheckBox1_right", [](TForm1 &f) { QTest::mouseClick(f.CheckBox1, Qt::RightButton); }, Up(ITEM_ENABLE_AT_LOW)},
    {"CheckBox2_left", [](TForm1 &f) { Left_Click(f.CheckBox2); }, Down(ITEM_IGNITION_POWER)},
    {"CheckBox2_space", [](TForm1 &f) { Key_Click(f.CheckBox2, Qt::Key_Space); }, Down(ITEM_IGNITION_POWER)},
    {"CheckBox2_right", [](TForm1 &f) { QTest::mouseClick(f.CheckBox2, Qt::RightButton); }, Up(ITEM_IGNITION_POWER)},
    {"CheckBox3_left", [](TForm1 &f) { Left_Click(f.CheckBox3); }, Up(ITEM_IGNITION_TIMER)},
    {"CheckBox3_space", [](TForm1 &f) { Key_Click(f.CheckBox3, Qt::Key_Space); }, Up(ITEM_IGNITION_TIMER)},
    {"CheckBox3_right", [](TForm1 &f) { QTest::mouseClick(f.CheckBox3, Qt::RightButton); }, Down(ITEM_IGNITION_TIMER)},
    {"CheckBox4_left", [](TForm1 &f) { Left_Click(f.CheckBox4); }, Down(ITEM_SOFT_START)},
    {"CheckBox4_space", [](TForm1 &f) { Key_Click(f.CheckBox4, Qt::Key_Space); }, Down(ITEM_SOFT_START)},
    {"CheckBox4_right", [](TForm1 &f) { QTest::mouseClick(f.CheckBox4, Qt::RightButton); }, Up(ITEM_SOFT_START)},
    {"CheckBox6_left", [](TForm1 &f) { Left_Click(f.CheckBox6); }, Up(ITEM_LOW_ALARM)},
    {"CheckBox6_space", [](TForm1 &f) { Key_Click(f.CheckBox6, Qt::Key_Space); }, Up(ITEM_LOW_ALARM)},
    {"CheckBox6_right", [](TForm1 &f) { QTest::mouseClick(f.CheckBox6, Qt::RightButton); }, Down(ITEM_LOW_ALARM)},
    {"CheckBox3_middle", [](TForm1 &f) { QTest::mouseClick(f.CheckBox3, Qt::MiddleButton); }, Down(ITEM_IGNITION_TIMER)},
    {"CheckBox1_left_released_outside",
     [](TForm1 &f) {
         // The press lands on the box and the release outside it, so Qt does not toggle it. The
         // box still receives the release and reports its unchanged state, which is checked, hence
         // Up.
         QTest::mousePress(f.CheckBox1, Qt::LeftButton, {}, QPoint(8, 8));
         QTest::mouseRelease(f.CheckBox1, Qt::LeftButton, {}, QPoint(-40, 60));
     },
     Up(ITEM_ENABLE_AT_LOW)},
    {"CheckBox4_other_key", [](TForm1 &f) { Key_Click(f.CheckBox4, Qt::Key_A); }, Up(ITEM_SOFT_START)},
    {"CheckBox1_space_then_left",
     [](TForm1 &f) {
         // Two toggles in a row from the checked start: Space clears the box and sends Down, the
         // click sets it again and sends Up. Both frames must be there in that order, so the
         // second may not replace the first in the queue.
         Key_Click(f.CheckBox1, Qt::Key_Space);
         Left_Click(f.CheckBox1);
     },
     Then(Down(ITEM_ENABLE_AT_LOW), Up(ITEM_ENABLE_AT_LOW))},
    {"Tab_from_ComboBox6_to_CheckBox1",
     [](TForm1 &f) {
         // Qt moves the focus on the key press, so the Tab pressed in ComboBox6 is released in
         // CheckBox1. The box answers that release as it does any other key: it reports its state,
         // still checked, without toggling. The press and release are sent apart because the
         // widget with the focus changes between them.
         f.ComboBox6->setFocus(Qt::OtherFocusReason);
         QTest::keyPress(Focused(), Qt::Key_Tab);
         ASSERT_EQ(Focused(), f.CheckBox1);
         QTest::keyRelease(Focused(), Qt::Key_Tab);
     },
     Up(ITEM_ENABLE_AT_LOW)},

    // The radio group sends only when the focus leaves it.
    {"Slow_Blow_then_Write_Data",
     [](TForm1 &f) {
         // The first click only chooses. The second takes the focus from the group, which sends
         // its choice, and then presses the button, so the fuse type goes out before the store
         // command. In the other order the device would be told to store before it had the new
         // choice.
         Left_Click(f.RadioGroup1->Button(1));
         Left_Click(f.BitBtn2);
     },
     Then(Up(ITEM_FUSE_TYPE), Store())},
    {"Fast_Blow_tabbed_out",
     [](TForm1 &f) {
         // Button 0 is the choice at start, so nothing changes here: leaving the group sends its
         // choice even when it is the one it had on entry.
         f.RadioGroup1->Button(0)->setFocus(Qt::TabFocusReason);
         QTest::keyClick(Focused(), Qt::Key_Tab);
     },
     Down(ITEM_FUSE_TYPE)},
    {"Slow_Blow_arrows_back_and_forth_then_tab",
     [](TForm1 &f) {
         // Arrow keys move the choice and the focus from button to button inside the group, and
         // that is no exit. The choice goes 1, 0, 1, 0 and back to 1; the queue is checked to be
         // still empty after the last move, and the Tab then sends the final choice once.
         Left_Click(f.RadioGroup1->Button(1));
         QTest::keyClick(Focused(), Qt::Key_Left);
         QTest::keyClick(Focused(), Qt::Key_Right);
         QTest::keyClick(Focused(), Qt::Key_Left);
         ASSERT_EQ(f.RadioGroup1->Item_Index(), 0);
         QTest::keyClick(Focused(), Qt::Key_Right);
         ASSERT_EQ(Take_Tx(), Bytes{});
         QTest::keyClick(Focused(), Qt::Key_Tab);
     },
     Up(ITEM_FUSE_TYPE)},
    {"Slow_Blow_without_leaving", [](TForm1 &f) { Left_Click(f.RadioGroup1->Button(1)); }, {}},

    // Drop-down lists: a pick from the list.
    {"ComboBox2_pick", [](TForm1 &f) { Pick(f.ComboBox2, 25); }, Select(SETTING_CURRENT_LIMIT, 25)},
    {"ComboBox3_pick", [](TForm1 &f) { Pick(f.ComboBox3, 1); }, Select(SETTING_INPUT_LOW_LIMIT, 1)},
    {"ComboBox4_pick", [](TForm1 &f) { Pick(f.ComboBox4, 5); }, Select(SETTING_ENABLE_LOW_LIMIT, 5)},
    {"ComboBox5_pick_12_5", [](TForm1 &f) { Pick(f.ComboBox5, 1); }, Select(SETTING_ENABLE_HIGH_LIMIT, 1)},
    {"ComboBox6_pick", [](TForm1 &f) { Pick(f.ComboBox6, 7); }, Select(SETTING_IGNITION_HOLD, 7)},
    {"ComboBox7_pick", [](TForm1 &f) { Pick(f.ComboBox7, 9); }, Select(SETTING_SLOW_BLOW_TIME, 9)},
    {"ComboBox7_pick_same_entry", [](TForm1 &f) { Pick(f.ComboBox7, 2); }, Select(SETTING_SLOW_BLOW_TIME, 2)},
    {"ComboBox7_arrow_down", [](TForm1 &f) { Key_Click(f.ComboBox7, Qt::Key_Down); }, Select(SETTING_SLOW_BLOW_TIME, 3)},
    {"ComboBox1_pick_sends_nothing", [](TForm1 &f) { Pick(f.ComboBox1, 5); }, {}},

    // Typing: one change per key, completed to the first entry it begins.
    {"ComboBox3_type_1", [](TForm1 &f) { Type_Over(f.ComboBox3, "1"); }, Select(SETTING_INPUT_LOW_LIMIT, 1)},
    {"ComboBox3_type_11",
     [](TForm1 &f) { Type_Over(f.ComboBox3, "11"); },
     Then(Select(SETTING_INPUT_LOW_LIMIT, 1), Select(SETTING_INPUT_LOW_LIMIT, 3))},
    {"ComboBox7_type_1s_case_ignored",
     [](TForm1 &f) { Type_Over(f.ComboBox7, "1s"); },
     Then(Select(SETTING_SLOW_BLOW_TIME, 0), Select(SETTING_SLOW_BLOW_TIME, 9))},
    {"ComboBox2_type_no_entry", [](TForm1 &f) { Type_Over(f.ComboBox2, "x"); }, Select(SETTING_CURRENT_LIMIT, 0xFF)},
    {"ComboBox3_type_then_backspace_twice",
     [](TForm1 &f) {
         // Typing "1" completes to "10.0", entry 1. The first Backspace removes the selected tail
         // and leaves "1", with entry 1 still the selected one, so the same index is sent again.
         // The second removes the "1"; an empty text begins no entry, and the index -1 goes out as
         // 0xFF.
         Type_Over(f.ComboBox3, "1");
         QTest::keyClick(f.ComboBox3, Qt::Key_Backspace); // the completed tail
         QTest::keyClick(f.ComboBox3, Qt::Key_Backspace); // the "1"
     },
     Then(Then(Select(SETTING_INPUT_LOW_LIMIT, 1), Select(SETTING_INPUT_LOW_LIMIT, 1)),
          Select(SETTING_INPUT_LOW_LIMIT, 0xFF))},

    {"ComboBox2_double_click", [](TForm1 &f) { QTest::mouseDClick(f.ComboBox2->lineEdit(), Qt::LeftButton); }, Store()},
};

// Found by GoogleTest through the argument's type. Without it a failing row would be described by
// a dump of the object's bytes, as GoogleTest cannot print a std::function member.
void PrintTo(const Action &action, std::ostream *out) { *out << action.name; }

// Takes its form from Window, so a row finds the controls as they are at start, with the window
// active and the queue empty. Rows do not affect one another and may be added or moved freely.
class Operator_Action : public Window, public ::testing::WithParamInterface<Action> {};

TEST_P(Operator_Action, QueuesExactlyItsFrame)
{
    GetParam().act(*form);
    // The whole queue is compared, so a frame too many fails as surely as a missing or a wrong
    // one.
    EXPECT_EQ(Sent(), GetParam().expected);
}

// The row's name is used instead of a running number, so a test keeps its name when rows are put
// in before it.
INSTANTIATE_TEST_SUITE_P(Window, Operator_Action, ::testing::ValuesIn(Actions),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- what the actions leave in the controls

TEST_F(Window, TypingCompletesAndSelectsTheEntry)
{
    // The first entry of ComboBox3 that begins with "1" is "10.0" at index 1, as "9.5" comes
    // before it and does not match. The typed "1" stays and the rest, "0.0", is filled in and
    // selected. The next "1" replaces that tail, making "11", which completes to "11.0" at index
    // 3.
    Type_Over(form->ComboBox3, "1");
    EXPECT_EQ(form->ComboBox3->currentText(), "10.0");
    EXPECT_EQ(form->ComboBox3->Item_Index(), 1);
    // The completed tail is selected, so the next key replaces it.
    EXPECT_EQ(form->ComboBox3->lineEdit()->selectedText(), "0.0");
    QTest::keyClicks(form->ComboBox3, "1");
    EXPECT_EQ(form->ComboBox3->currentText(), "11.0");
    EXPECT_EQ(form->ComboBox3->Item_Index(), 3);

    // Nothing in the list begins with "x", so the text stays as typed, with no completion, and the
    // box has no selected entry.
    Type_Over(form->ComboBox2, "x");
    EXPECT_EQ(form->ComboBox2->currentText(), "x");
    EXPECT_EQ(form->ComboBox2->Item_Index(), -1);
}

TEST_F(Window, DoubleClickChangesNeitherTextNorEntry)
{
    // The placeholder "30" is not an entry, since the list has "30.0", so the index starts at -1.
    // A double click does send the store command, as the table of actions shows, but must leave
    // both text and index as they were.
    QTest::mouseDClick(form->ComboBox2->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(form->ComboBox2->currentText(), "30");
    EXPECT_EQ(form->ComboBox2->Item_Index(), -1);
}

TEST_F(Window, PlaceholdersSurviveTheFocusPassingThrough)
{
    // "11.5" and "12.0" are entries; leaving the box must not select them.
    form->ComboBox4->setFocus(Qt::TabFocusReason);
    // An editable Qt combo box can look its text up in the list when editing ends, and editing
    // ends both on Return and when the focus leaves. Both ways are tried here. Were "12.0" looked
    // up in ComboBox5, its index would go from -1 to 0 and a setting the operator never chose
    // would be sent.
    QTest::keyClick(Focused(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), form->ComboBox5);
    QTest::keyClick(Focused(), Qt::Key_Return);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    ASSERT_EQ(Focused(), form->ComboBox6);
    EXPECT_EQ(form->ComboBox4->Item_Index(), -1);
    EXPECT_EQ(form->ComboBox5->Item_Index(), -1);
    EXPECT_EQ(form->ComboBox5->currentText(), "12.0");
    EXPECT_EQ(Sent(), Bytes{});
}

// Sends one wheel notch towards the user at the middle of the widget. The event is built by hand
// and delivered with sendEvent, which returns after it has been handled, so the event can live on
// the stack and the caller can look at the result at once.
void Wheel_Down(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

TEST_F(Window, WheelStepsAListOnlyWhileItHasTheFocus)
{
    // ComboBox7 starts at entry 2. Without the focus, a wheel turned while the pointer happens to
    // pass over the list must neither move it nor send anything; with the focus the same notch
    // goes one entry down, to 3, and is sent like any other choice.
    Wheel_Down(form->ComboBox7);
    EXPECT_EQ(form->ComboBox7->Item_Index(), 2);
    EXPECT_EQ(Sent(), Bytes{});
    form->ComboBox7->setFocus(Qt::TabFocusReason);
    Wheel_Down(form->ComboBox7);
    EXPECT_EQ(form->ComboBox7->Item_Index(), 3);
    EXPECT_EQ(Sent(), Select(SETTING_SLOW_BLOW_TIME, 3));
}

TEST_F(Window, FocusLostToAnotherWindowIsNoExitOfTheRadioGroup)
{
    // The click leaves the focus in the group with a choice not yet sent. When another window
    // becomes active the group loses the focus as well, but the operator has not moved on within
    // the form. The focus must come back to the same button and the choice must stay unsent, ready
    // to go at the real exit.
    Left_Click(form->RadioGroup1->Button(1));
    QWidget other;
    auto *edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(Focused(), edit);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(Focused(), form->RadioGroup1->Button(1));
    EXPECT_EQ(Sent(), Bytes{});
}

TEST_F(Window, CheckBoxActionsShowTheirState)
{
    // A right click reports the state but does not toggle, so the box stays unchecked as at start.
    // The left click that follows is the one that checks it.
    QTest::mouseClick(form->CheckBox3, Qt::RightButton);
    EXPECT_FALSE(form->CheckBox3->isChecked());
    Left_Click(form->CheckBox3);
    EXPECT_TRUE(form->CheckBox3->isChecked());
}

TEST_F(Window, ConnectButtonOnlySetsTheRequest)
{
    // The click also starts the tick timer. It is stopped before Sent() runs the event loop, since
    // a tick there could act on the request, and the test would no longer see the request still
    // waiting.
    Left_Click(form->BitBtn1);
    form->Timer1->stop(); // Ticks are driven by hand here
    EXPECT_EQ(Link.connect_pending, 1);
    EXPECT_EQ(Sent(), Bytes{});
}

// ---- the program's own settings raise nothing

// Each setting's control shows what the core's view tells its row, and
// names that row back when the operator changes it.
TEST_F(Window, EachSettingRowHasItsControl)
{
    // Goes through the settings by row number and checks the link both ways: from the row to its
    // control and from the control back to the row. A control tied to the wrong row would show one
    // setting and send another.
    for (int s = 0; s < SETTING_COUNT; ++s) {
        QWidget *control = form->Setting_Widget(s);
        ASSERT_NE(control, nullptr) << Settings_Table[s].key;
        EXPECT_EQ(TForm1::Setting_Of(control), s) << Settings_Table[s].key;
        // Shows 1 and then 0, so that each control has to change at least once. Checking just one
        // value would pass for a control that already had it and ignored the call.
        for (int index : {1, 0}) {
            form->Show_Setting(s, index);
            // A value that no control reports, as -1 already means that nothing is selected. A
            // control of none of the three kinds below leaves it in place, and the comparison
            // fails instead of passing unnoticed.
            int shown = -2;
            if (auto *list = qobject_cast<Drop_Down *>(control))
                shown = list->Item_Index();
            else if (auto *box = qobject_cast<Check_Box *>(control))
                shown = box->isChecked() ? 1 : 0;
            else if (auto *group = qobject_cast<Radio_Group *>(control))
                shown = group->Item_Index();
            EXPECT_EQ(shown, index) << Settings_Table[s].key;
        }
    }
    EXPECT_EQ(Sent(), Bytes{}) << "what the program shows sends nothing";
}

TEST_F(Window, ProgramSettingsQueueNothing)
{
    // Uses each way the program has of setting a control, with the event loop run at the end, so
    // that a frame sent from a posted event would show up too. If such a change were sent,
    // settings just read from the device would go straight back to it as commands.
    for (int combo = 2; combo <= 7; ++combo)
        Set_Combo_Item_Index(form.get(), combo, 1);
    // Each box is set to the opposite of what it shows, so it really changes; setting the state it
    // already has might raise no signal at all and would prove nothing. This is why CheckBox1 ends
    // unchecked and CheckBox3 checked below, and Display_Reset in between must leave them so.
    for (int box : {1, 2, 3, 4, 6})
        Set_Check(form.get(), box, !Check(form.get(), box)->isChecked());
    Set_Radio_Item_Index(form.get(), 1);
    Set_Radio_Item_Index(form.get(), 0);
    // Both indexes lie beyond their lists, 30 against 26 entries and 255 against 10, so that
    // clearing a selection is covered as well as making one.
    Set_Combo_Item_Index(form.get(), 2, 30);
    Set_Combo_Item_Index(form.get(), 7, 255);
    Set_Edit_Text(form.get(), 1, "12.5");
    Set_Label_Caption(form.get(), 33, "1.2");
    Set_Lamp_Colour(form.get(), 2, CL_RED);
    form->Display_Reset();
    form->Show_Disconnect_Caption();
    EXPECT_EQ(Sent(), Bytes{});
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox3->isChecked());
    EXPECT_EQ(form->ComboBox3->currentText(), "10.0");
}

TEST_F(Window, SettingsFrameFromTheDeviceQueuesNothing)
{
    // The frame is put into the link's receive buffer as already complete, and its handler is
    // called directly. The byte 25 after the frame's type shows in ComboBox2 as entry 25, "30.0",
    // and the 9 five places later in ComboBox7 as entry 9, "1Sec". The text near the end looks
    // like markup, to show that the label treats it as plain characters.
    const uint8_t frame[] = {0xFD, 0, 0, 'U', 25, 7, 5, 4, 7, 9, 0x3F, 0, 1, 2, 3, 4,
                             '<', 'b', '>', 'R', 'e', 'v', '<', '/', 'b', '>', 0xFE};
    std::copy(std::begin(frame), std::end(frame), Link.rx_frame);
    Link.rx_len = sizeof frame;
    Link.rx_complete = 1;
    Handle_Response();
    EXPECT_EQ(Sent(), Bytes{});
    EXPECT_EQ(form->ComboBox2->currentText(), "30.0");
    EXPECT_EQ(form->ComboBox7->currentText(), "1Sec");
    EXPECT_FALSE(form->CheckBox3->isChecked() == false);
    EXPECT_EQ(form->RadioGroup1->Item_Index(), 1);
    // Device text is shown as it came, never as markup.
    EXPECT_EQ(form->Label33->text(), "<b>Rev</b>");
    EXPECT_EQ(form->Label33->textFormat(), Qt::PlainText);
    // Leaving the radio group later sends the device's choice, as any exit does.
    form->RadioGroup1->Button(1)->setFocus(Qt::TabFocusReason);
    // One Tab takes the focus out of the group as a whole, not to its other button. The choice
    // came from the frame and not from the operator, and is sent all the same.
    QTest::keyClick(Focused(), Qt::Key_Tab);
    EXPECT_EQ(Sent(), Up(ITEM_FUSE_TYPE));
}

// Connected but not yet read, the setting controls would show values the
// booster may not hold: they are disabled and say why until the settings
// come, and the link tooltips come back with them.
TEST_F(Window, SettingControlsWaitForTheBoostersSettings)
{
    // One sample or more of each kind of setting control: lists, check boxes and the radio group.
    QWidget *const controls[] = {form->ComboBox2, form->ComboBox5, form->ComboBox7, form->CheckBox1,
                                 form->CheckBox6, form->RadioGroup1};
    // The tooltips are read before connecting, because the connection replaces them with the
    // waiting text. Read later, they would be compared with themselves.
    std::vector<QString> own;
    for (QWidget *control : controls)
        own.push_back(control->toolTip());
    Connect();
    Tick();
    for (QWidget *control : controls) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_EQ(control->toolTip(), "Waiting for the booster to send its settings.");
    }
    // Gives each setting the index 1, which ComboBox2 shows as its second entry, "6.0". The frame
    // is only queued by Put_Rx; the Tick after it reads and handles it, so the controls may be
    // checked only after that Tick.
    Device_Settings device;
    device.fill(1);
    Put_Rx(Settings_Frame(device));
    Tick();
    for (size_t k = 0; k < std::size(controls); ++k) {
        EXPECT_TRUE(controls[k]->isEnabled()) << controls[k]->objectName().toStdString();
        EXPECT_EQ(controls[k]->toolTip(), own[k]);
    }
    EXPECT_EQ(form->ComboBox2->currentText(), "6.0");
}

TEST_F(Window, ComboIndexFromTheProgram)
{
    // Follows one box through a valid index, one just past the end and one far past it. The list
    // has 26 entries, 0 to 25, so 3 is "8.0" and 26 is the first index without an entry.
    Drop_Down *box = form->ComboBox2;
    Set_Combo_Item_Index(form.get(), 2, 3);
    EXPECT_EQ(box->Item_Index(), 3);
    EXPECT_EQ(box->currentText(), "8.0");
    // Beyond the list: nothing selected and an empty text.
    Set_Combo_Item_Index(form.get(), 2, 26);
    EXPECT_EQ(box->Item_Index(), -1);
    EXPECT_EQ(box->currentText(), "");
    Set_Combo_Item_Index(form.get(), 2, 255);
    EXPECT_EQ(box->Item_Index(), -1);
    // The index already selected changes nothing, not even a typed text.
    Type_Over(form->ComboBox3, "1");
    QTest::keyClick(form->ComboBox3, Qt::Key_Backspace);
    ASSERT_EQ(form->ComboBox3->currentText(), "1");
    Set_Combo_Item_Index(form.get(), 3, 1);
    EXPECT_EQ(form->ComboBox3->currentText(), "1");
    EXPECT_EQ(Combo_Item_Index(form.get(), 1), 3);
    EXPECT_EQ(Combo_Item_Index(form.get(), 3), 1);
}

TEST_F(Window, RadioIndexFromTheProgramIsClamped)
{
    // An index below -1 becomes -1, no choice, and one past the last button becomes the last: -7
    // gives -1 and 5 gives 1. For -1 both buttons must be off, which is checked on the buttons
    // themselves, because an exclusive Qt group does not give up its checked button by a plain
    // setChecked(false).
    Set_Radio_Item_Index(form.get(), -7);
    EXPECT_EQ(form->RadioGroup1->Item_Index(), -1);
    EXPECT_FALSE(form->RadioGroup1->Button(0)->isChecked());
    EXPECT_FALSE(form->RadioGroup1->Button(1)->isChecked());
    Set_Radio_Item_Index(form.get(), 5);
    EXPECT_EQ(form->RadioGroup1->Item_Index(), 1);
    Set_Radio_Item_Index(form.get(), 0);
    EXPECT_EQ(form->RadioGroup1->Item_Index(), 0);
    Set_Radio_Item_Index(form.get(), -1);
    EXPECT_EQ(form->RadioGroup1->Item_Index(), -1);
}

// ---- the view operations

TEST_F(Window, LampColours)
{
    // Two lamps are lit and the third left alone, so that a colour meant for one lamp and reaching
    // another would be noticed. An unlit lamp has the palette's button colour, which is read at
    // run time because it depends on the platform's theme.
    Set_Lamp_Colour(form.get(), 2, CL_RED);
    Set_Lamp_Colour(form.get(), 3, CL_LIME);
    EXPECT_EQ(form->Panel2->Colour(), QColor(255, 0, 0));
    EXPECT_EQ(form->Panel3->Colour(), QColor(0, 255, 0));
    EXPECT_EQ(form->Panel4->Colour(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(form->Panel2->text(), "IN LOW");
}

// Counts the palette changes a widget receives.
class Palette_Changes : public QObject {
public:
    // Starts watching at once. The watcher is no child of the widget and has to live as long as
    // the counting goes on; Qt drops the filter by itself when the watcher is destroyed.
    explicit Palette_Changes(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    // Looks without taking part: the event goes on to the base class, which does not consume it,
    // so the widget handles its palette change as if nobody were counting.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Every status frame sets every lamp; one that keeps its colour must not be
// given a new palette, which Qt resolves and repaints each time.
TEST_F(Window, LampKeepingItsColourGetsNoNewPalette)
{
    // Uses a new watcher for each lamp, so the counts start from 0. An unlit lamp set to the
    // button face again counts 0, red set twice counts 1, and back to the button face makes 2. Qt
    // delivers the change event during the call that sets the palette, so the counts are right
    // without running the event loop.
    for (int lamp = 2; lamp <= 4; ++lamp) {
        Palette_Changes changes(Lamp_Panel(form.get(), lamp));
        Set_Lamp_Colour(form.get(), lamp, CL_BTN_FACE);
        EXPECT_EQ(changes.count, 0) << lamp;
        Set_Lamp_Colour(form.get(), lamp, CL_RED);
        Set_Lamp_Colour(form.get(), lamp, CL_RED);
        EXPECT_EQ(changes.count, 1) << lamp;
        EXPECT_TRUE(Lamp_Panel(form.get(), lamp)->Lit()) << lamp;
        Set_Lamp_Colour(form.get(), lamp, CL_BTN_FACE);
        EXPECT_EQ(changes.count, 2) << lamp;
        EXPECT_FALSE(Lamp_Panel(form.get(), lamp)->Lit()) << lamp;
    }
}

// The counters and the readings fill their own background so that they
// repaint alone; the window must look as if they did not.
TEST_F(Window, CountersAndReadingsLookAsIfTransparent)
{
    // The widgets whose background is switched on and off below. The window is drawn both ways and
    // the two pictures are compared pixel by pixel.
    std::vector<QWidget *> filled_alone = {form->Label22, form->Label23};
    for (int edit = 1; edit <= 5; ++edit)
        filled_alone.push_back(Edit(form.get(), edit));
    // Were the filling already off, both pictures would be drawn the same way and the comparison
    // could not fail.
    for (QWidget *widget : filled_alone)
        ASSERT_TRUE(widget->autoFillBackground()) << widget->objectName().toStdString();
    // The texts go from short to long and back to short, so that the sizes change in both
    // directions between pictures and anything left over from the wider text would show.
    for (const char *count : {"0", "123456", "11"}) {
        Set_Label_Caption(form.get(), 22, count);
        Set_Label_Caption(form.get(), 23, count);
        for (int edit = 1; edit <= 5; ++edit)
            Set_Edit_Text(form.get(), edit, count);
        const QImage filled = form->grab().toImage();
        for (QWidget *widget : filled_alone)
            widget->setAutoFillBackground(false);
        const QImage transparent = form->grab().toImage();
        // The filling is put back before the pictures are compared, so that the next text starts
        // from the window's normal state.
        for (QWidget *widget : filled_alone)
            widget->setAutoFillBackground(true);
        EXPECT_EQ(filled, transparent) << count;
    }
}

// The reading boxes copy their frame from a picture drawn once per look: in
// every look a box can take, the copy must be the style's own pixels.
TEST_F(Window, ReadingBoxFramesAreCopiedPixelForPixel)
{
    // One state a reading box can be painted in. The same box goes through all the looks in turn,
    // so undo must take back everything set did, or the next look would be drawn on top of this
    // one.
    struct Look {
        const char *name;
        std::function<void(QLineEdit *)> set, undo;
    };
    // The first entry changes nothing and covers the box as it stands. A new state that alters how
    // the frame is drawn belongs in this table.
    const Look looks[] = {
        {"as built", [](QLineEdit *) {}, [](QLineEdit *) {}},
        {"disabled", [](QLineEdit *b) { b->setEnabled(false); }, [](QLineEdit *b) { b->setEnabled(true); }},
        {"focused", [](QLineEdit *b) { b->setFocus(Qt::TabFocusReason); }, [](QLineEdit *b) { b->clearFocus(); }},
        {"text selected", [](QLineEdit *b) { b->selectAll(); }, [](QLineEdit *b) { b->deselect(); }},
        {"another ground",
         [](QLineEdit *b) {
             // Changes only the window colour around the frame. A stored picture of the frame
             // holds pixels of that ground, so one drawn on the old colour must not be used on the
             // new. Undo sets a default palette, which lets the box take its colours from its
             // parent again.
             QPalette p = b->palette();
             p.setColor(QPalette::Window, QColor(200, 120, 40));
             b->setPalette(p);
         },
         [](QLineEdit *b) { b->setPalette(QPalette()); }},
    };
    for (int edit = 1; edit <= 5; ++edit) {
        QLineEdit *box = Edit(form.get(), edit);
        QStyle *copying = box->style();
        // Makes sure that the box has a style of its own. With the application's style in both
        // places the two pictures below would be the same drawing.
        ASSERT_NE(copying, QApplication::style()) << edit;
        Set_Edit_Text(form.get(), edit, "12.7");
        for (const Look &look : looks) {
            look.set(box);
            // Twice: the first paint draws the picture, the second copies it.
            box->grab();
            const QImage copied = box->grab().toImage();
            // A null style makes the widget fall back to the application's style, which draws the
            // frame afresh. Qt does not take ownership of a style given to a widget, so the
            // copying style outlives this and can be put back two lines later, before the look is
            // undone.
            box->setStyle(nullptr);
            const QImage drawn = box->grab().toImage();
            box->setStyle(copying);
            look.undo(box);
            EXPECT_EQ(copied, drawn) << "Edit" << edit << ", " << look.name;
        }
    }
}

TEST_F(Window, LabelsSizeThemselvesFromTheirLeftEdge)
{
    // Label21 keeps its left edge at 128 and grows to the right, its width being the text's
    // advance in its own font. An empty text gives the width 0, so such a label covers nothing
    // beside it.
    Set_Label_Caption(form.get(), 21, "Failed to Connect");
    const QFontMetrics metrics(form->Label21->font());
    EXPECT_EQ(form->Label21->x(), 128);
    EXPECT_EQ(form->Label21->width(), metrics.horizontalAdvance("Failed to Connect"));
    Set_Label_Caption(form.get(), 22, "123456");
    EXPECT_EQ(form->Label22->text(), "123456");
    EXPECT_EQ(form->Label22->width(), metrics.horizontalAdvance("123456"));
    Set_Label_Caption(form.get(), 23, "");
    EXPECT_EQ(form->Label23->width(), 0);
    // High bytes are single characters, as received.
    Set_Label_Caption(form.get(), 33, "\xb5V&x");
    // The byte 0xB5 becomes the one character with that code, as in Latin-1; read as UTF-8 it
    // would be an invalid sequence. The "V" is no hexadecimal digit, so it ends the escape in the
    // literal and is a character of its own.
    EXPECT_EQ(form->Label33->text(), QString::fromLatin1("\xb5V&x"));
}

// The counters are measured from each digit and pair, not shaped whole:
// they must come out as wide as shaping says, at every count and in any font.
TEST_F(Window, CountersFitTheirCountToThePixel)
{
    // Chosen for pairs of digits a font may set closer together, such as 11, 77 and 47, for the
    // minus sign, and for the lowest and highest 32-bit numbers, the longest texts an int can
    // give.
    std::vector<std::string> counts = {"0", "1", "11", "111", "-1", "-2147483648", "2147483647", "1010101",
                                       "77", "4747", "9999999"};
    // Adds 286 more counts, from 0 and 791 up to 225435, which mix the digits far better than
    // consecutive numbers would.
    for (int n = 0; n < 2000; n += 7)
        counts.push_back(std::to_string(n * 113));
    // Begins with the size the form uses and then changes it twice. Widths measured in the old
    // font must not be used after a change, and going both smaller and larger shows an error in
    // either direction.
    for (int pixels : {13, 11, 17}) {
        QFont font = form->Label22->font();
        font.setPixelSize(pixels);
        form->Label22->setFont(font);
        form->Label23->setFont(font);
        const QFontMetrics metrics(font);
        for (const std::string &count : counts) {
            form->Show_Received(count.c_str());
            form->Show_Sent(count.c_str());
            const int wanted = metrics.horizontalAdvance(QString::fromStdString(count));
            ASSERT_EQ(form->Label22->width(), wanted) << count << " at " << pixels << " px";
            ASSERT_EQ(form->Label23->width(), wanted) << count << " at " << pixels << " px";
        }
    }
}

// What the screen shows of a label: the window's own pixels, as painted.
QImage Shown(TForm1 *form, const QWidget *label)
{
    // Runs the event loop first, so that paints already asked for reach the window. It reads the
    // pixels from the screen and does not use grab(), because grab() would make the label paint
    // itself there and then and hide whether the window had painted it. The fixed width of 60 lets
    // pictures of counts of different widths be compared.
    QCoreApplication::processEvents();
    const QRect place(label->mapTo(form, QPoint(0, 0)), QSize(60, label->height()));
    return form->screen()->grabWindow(form->winId(), place.x(), place.y(), place.width(), place.height()).toImage();
}

// The TXd count is painted in the pass of its answer's readings; with no
// answer, a moment later. Its text is the new count at once either way.
// A count is drawn from its digits' glyphs, not shaped: it must come out as
// Qt's own label draws it, at every count and in any font.
TEST_F(Window, CountersLookAsQtsOwnLabelDrawsThem)
{
    std::vector<std::string> counts = {"0", "1", "11", "111", "-1", "-2147483648", "1010101", "77", "4747", "9999999"};
    for (int n = 0; n < 600; n += 7)
        counts.push_back(std::to_string(n * 113));
    Auto_Label *counter = form->Label22;
    // A plain QLabel with the same parent, so that it has the same background and inherits the
    // same palette. It is set to the same text format, alignment and filling as the counter; any
    // property that changes how the counter looks has to be copied here too.
    QLabel reference(counter->parentWidget());
    reference.setTextFormat(Qt::PlainText);
    reference.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reference.setAutoFillBackground(true);
    reference.show();
    for (int pixels : {13, 11, 17}) {
        QFont font = counter->font();
        font.setPixelSize(pixels);
        counter->setFont(font);
        reference.setFont(font);
        for (const std::string &count : counts) {
            form->Show_Received(count.c_str());
            reference.setText(QString::fromStdString(count));
            // The size is taken after the counter has its new text, since the counter resizes
            // itself. Pictures of different sizes would never be equal.
            reference.setFixedSize(counter->size());
            ASSERT_EQ(counter->grab().toImage(), reference.grab().toImage()) << count << " at " << pixels << " px";
        }
    }
}

// Goes through the ways a new TXd count reaches the screen: held back until the answer's readings
// are shown, painted after a delay when no answer comes, and painted at once when it is narrower
// than the old one. Pictures from the screen tell these apart, since the label's text changes at
// once each time.
TEST_F(Window, TheSentCountIsPaintedWithItsAnswerOrSoonAfter)
{
    form->Show_Sent("7");
    // Long enough for the delayed paint to have happened, so that the picture taken next is that
    // of a settled "7".
    QTest::qWait(2 * 200);
    const QImage seven = Shown(form.get(), form->Label23);

    form->Show_Sent("8");
    EXPECT_EQ(form->Label23->text(), "8");
    EXPECT_EQ(Shown(form.get(), form->Label23), seven) << "painted in a pass of its own";
    form->Show_Received("8");
    // Marks the end of showing an answer, and this is what releases the waiting count. The picture
    // is taken without a wait, so the change seen next cannot come from the delay.
    form->Status_Shown();
    const QImage eight = Shown(form.get(), form->Label23);
    EXPECT_NE(eight, seven) << "not painted with the answer";

    form->Show_Sent("9");
    EXPECT_EQ(Shown(form.get(), form->Label23), eight);
    QTest::qWait(2 * 200);
    EXPECT_NE(Shown(form.get(), form->Label23), eight) << "never painted without an answer";

    // A narrower count (a new connection's) is painted at once, leaving no
    // digit of the old one behind.
    form->Show_Sent("123456");
    QTest::qWait(2 * 200);
    form->Show_Sent("1");
    // Taken with no wait, as a narrower text must already be on the screen. The "2" and the second
    // "1" then bring the label to the same count by the delayed way, and the two pictures must
    // match; a leftover of the six digits in the first would make them differ.
    const QImage one = Shown(form.get(), form->Label23);
    form->Show_Sent("2");
    form->Status_Shown();
    form->Show_Sent("1");
    QTest::qWait(2 * 200);
    EXPECT_EQ(Shown(form.get(), form->Label23), one);
}

TEST_F(Window, DisplayResetLeavesCountersRevisionAndSettings)
{
    // Moves everything away from its value at start before the reset, so that both halves can be
    // judged: what must return to its first look, and what must stay. The counters, the revision
    // and the settings stay because they are not among the readings the reset clears.
    for (int edit = 1; edit <= 5; ++edit)
        Set_Edit_Text(form.get(), edit, "12.5");
    for (int lamp = 2; lamp <= 4; ++lamp)
        Set_Lamp_Colour(form.get(), lamp, CL_RED);
    Set_Label_Caption(form.get(), 21, "Connected");
    Set_Label_Caption(form.get(), 22, "7");
    Set_Label_Caption(form.get(), 23, "9");
    Set_Label_Caption(form.get(), 33, "2.01");
    form->Show_Disconnect_Caption();
    Set_Combo_Item_Index(form.get(), 5, 2);
    Set_Check(form.get(), 3, true);

    form->Display_Reset();

    EXPECT_EQ(form->BitBtn1->text(), "Connect");
    for (int edit = 1; edit <= 5; ++edit)
        EXPECT_EQ(Edit(form.get(), edit)->text(), "0.0") << edit;
    for (int lamp = 2; lamp <= 4; ++lamp)
        EXPECT_EQ(Lamp_Panel(form.get(), lamp)->Colour(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(form->Label21->text(), "");
    EXPECT_EQ(form->Label22->text(), "7");
    EXPECT_EQ(form->Label23->text(), "9");
    EXPECT_EQ(form->Label33->text(), "2.01");
    EXPECT_EQ(form->ComboBox5->currentText(), "13.0");
    EXPECT_TRUE(form->CheckBox3->isChecked());
}

TEST_F(Window, ConnectCaptions)
{
    // Changing the caption must touch the text alone, so the tooltip is looked at in both states.
    form->Show_Disconnect_Caption();
    EXPECT_EQ(form->BitBtn1->text(), "Disconnect");
    EXPECT_EQ(form->BitBtn1->toolTip(), "Connect to Revir Ezivave") << "the picture and the tooltip stay";
    form->Show_Connect_Caption();
    EXPECT_EQ(form->BitBtn1->text(), "Connect");
    EXPECT_EQ(form->BitBtn1->toolTip(), "Connect to Revir Ezivave");
}

// ---- why a connect failed, on the status line before Bevel7

struct Failure_Case {
    const char *name;
    // Holds both the short reason that goes on the status line and the long text that goes to the
    // tooltip and standard error.
    Port_Error error;
    const char *shown; // Label21 in full
    friend void PrintTo(const Failure_Case &c, std::ostream *os) { *os << c.name; }
};

// Builds an error with a long device path. The path makes the full text far too wide for the
// status line, so the short reason has to be used there.
Port_Error Error_Of(Port_Error_Kind kind, int error_number)
{
    Port_Error error;
    Port_Error_Set(error, kind, error_number, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4-if00-port0");
    return error;
}

// Builds the error for a port that another program has open. An empty name stands for a holder
// known by its number alone, which is shown without a name or a comma.
Port_Error Held_By(const char *name, int32_t pid)
{
    Port_Error error;
    Port_Error_Set_Holder(error, "/dev/ttyUSB0", pid, name);
    return error;
}

// The longest each reason gets: command names are cut at 15 characters,
// PIDs go up to 4194304, and the system's words stay in the tooltip.
const Failure_Case Failure_Cases[] = {
    // What does not fit after "Failed to Connect" stands alone.
    {"busy_fifteen_character_holder", Held_By("gnome-terminal-", 4194304), "Busy (gnome-terminal-, PID 4194304)"},
    {"busy_modem_manager", Held_By("ModemManager", 4194304), "Busy (ModemManager, PID 4194304)"},
    {"busy_minicom", Held_By("minicom", 4242), "Busy (minicom, PID 4242)"},
    {"busy_short_name_and_pid", Held_By("cu", 42), "Failed to Connect: busy (cu, PID 42)"},
    {"busy_holder_without_name", Held_By("", 4194304), "Failed to Connect: busy (PID 4194304)"},
    {"line_refused", Error_Of(Port_Error_Kind::LINE_REFUSED, ENOTTY), "Failed to Connect: settings refused"},
    {"other", Error_Of(Port_Error_Kind::OTHER, EOVERFLOW), "Failed to Connect: cannot open"},
    {"no_resources", Error_Of(Port_Error_Kind::NO_RESOURCES, EMFILE), "Failed to Connect: out of resources"},
    {"permission", Error_Of(Port_Error_Kind::PERMISSION, EACCES), "Failed to Connect: permission denied"},
    {"no_port", Error_Of(Port_Error_Kind::NO_PORT, 0), "Failed to Connect: no such port"},
};

class Open_Failure : public Window, public ::testing::WithParamInterface<Failure_Case> {};

// The reason follows "Failed to Connect: " when the whole fits before Bevel7, and otherwise stands
// alone with a capital letter. The holder "cu" with PID 42 fits, while "minicom" with PID 4242
// does not.
TEST_P(Open_Failure, FitsBeforeBevel7WithTheWholeTextInTheTooltip)
{
    const Failure_Case &c = GetParam();
    Set_Label_Caption(form.get(), 21, "Failed to Connect");
    // Has to exist before the call below, as it catches what is written to standard error from
    // then on.
    Stderr_Capture caught;
    form->Show_Open_Failure(c.error);
    const std::string full = "Failed to Connect: " + std::string(c.error.text);
    EXPECT_EQ(caught.Text(), full + "\n");
    EXPECT_EQ(form->Label21->text().toStdString(), c.shown);
    // The space for the text in pixels. Both controls are in Panel1, so their x values can be
    // subtracted: 368 - 2 - 128 leaves 238, the 2 being a gap before the bevel. The next line
    // measures the text itself, and the one after it the label, which could have been sized
    // wrongly even for a text that fits.
    const int room = form->Bevel7->x() - 2 - form->Label21->x();
    EXPECT_LE(QFontMetrics(form->Label21->font()).horizontalAdvance(form->Label21->text()), room);
    EXPECT_LE(form->Label21->geometry().right(), form->Bevel7->x());
    const QString tip = Tip_Text(form->Label21->toolTip());
    EXPECT_TRUE(tip.startsWith(QString::fromStdString(full) + "\n")) << tip.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Window, Open_Failure, ::testing::ValuesIn(Failure_Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- text from outside in a tooltip reads as it is, never as markup

// A tag before the first line break makes Qt draw a tooltip as rich text.
const char MARKUP[] = "<b>x<b>";

struct Outside_Tip_Case {
    const char *name;
    // Puts MARKUP where it reaches tooltips; returns those tooltips.
    std::function<QStringList(TForm1 &form, const QString &folder)> show;
    friend void PrintTo(const Outside_Tip_Case &c, std::ostream *os) { *os << c.name; }
};

const Outside_Tip_Case Outside_Tips[] = {
    {"busy_ports_holder",
     [](TForm1 &form, const QString &) {
         form.Show_Status_Line("Failed to Connect");
         form.Show_Open_Failure(Held_By(MARKUP, 42));
         return QStringList{form.Label21->toolTip()};
     }},
    {"named_port",
     [](TForm1 &form, const QString &folder) {
         // MARKUP has no slash in it, so it can be a single file name within the folder. Nothing
         // is created there: the path is only watched and shown.
         form.Watch_Ports(folder + "/" + MARKUP);
         return QStringList{form.ComboBox1->toolTip()};
     }},
    {"recordings_path",
     [](TForm1 &form, const QString &folder) {
         // The file dialog blocks until it is answered, so the answer is arranged along with the
         // action that opens it. The chosen path shows in two tooltips, and both are returned to
         // be checked.
         With_Dialogs([&] { form.Record_Action->trigger(); }, {Choose_File(folder + "/" + MARKUP + ".csv")});
         return QStringList{form.Record_Label->toolTip(), form.Record_Action->toolTip()};
     }},
};

class Outside_Tip : public Window, public ::testing::WithParamInterface<Outside_Tip_Case> {};

TEST_P(Outside_Tip, ShowsTheMarkupLiterally)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Keeps the messages that the failure prints out of the test's own output.
    Stderr_Capture quiet;
    for (const QString &tip : GetParam().show(*form, folder.path())) {
        // What QToolTip draws: the text as it is, or the rich text's words.
        const QString shown = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
        // Catches both ways of going wrong: a tooltip taken for rich text, where the tags vanish
        // from the words drawn, and one escaped without being rich text, where the escapes
        // themselves would be seen.
        EXPECT_TRUE(shown.contains(QLatin1String(MARKUP))) << tip.toStdString();
        EXPECT_EQ(Tip_Text(tip), shown) << "what assistive technology reads";
    }
}

INSTANTIATE_TEST_SUITE_P(Window, Outside_Tip, ::testing::ValuesIn(Outside_Tips),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a lost link says why in Label21's tooltip and on standard error

struct Loss_Case {
    const char *name;
    bool unplug;           // the device file goes before the watchdog
    bool operator_closes;  // Disconnect pressed: no loss at all
    const char *reason;    // after "Link lost at HH:MM:SS: "; nullptr for none
    friend void PrintTo(const Loss_Case &c, std::ostream *os) { *os << c.name; }
};

class Lost_Link : public Form_Fixture, public ::testing::WithParamInterface<Loss_Case> {
protected:
    // Makes an ordinary file that plays the device and points COM3 at it through the environment.
    // This has to come before the fixture's SetUp, which builds the form. The file must exist at
    // the start, so that deleting it later can stand for pulling the plug.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        device = folder.filePath("ttyUSB0");
        QFile file(device);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // COM3, the box's choice at start, is this file.
        ::setenv("DORIRIVI_COM3", device.toLocal8Bit().constData(), 1);
        Form_Fixture::SetUp();
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow, after the fixture has finished with the form.
    void TearDown() override
    {
        Form_Fixture::TearDown();
        ::unsetenv("DORIRIVI_COM3");
    }
    // A member and not a local of SetUp, since its destructor deletes the folder with all it holds
    // and the device file must last through the test.
    QTemporaryDir folder;
    QString device;
};

TEST_P(Lost_Link, LeavesTheResetLookAndSaysWhyInTheTooltip)
{
    const Loss_Case &c = GetParam();
    Connect();
    if (c.unplug) {
        ASSERT_TRUE(QFile::remove(device));
    }
    // Started after the connection is made, so that it holds only what the loss itself prints.
    Stderr_Capture caught;
    if (c.operator_closes)
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    // Ticks until the link is down, whatever brought it down. The bound is one tick more than the
    // watchdog needs, so a link that never drops fails at the check below instead of looping for
    // ever.
    for (int k = 0; k <= static_cast<int>(WATCHDOG_TICKS) && Link.connected; ++k)
        Tick();
    ASSERT_FALSE(Link.connected);
    EXPECT_EQ(form->Label21->text(), "");
    EXPECT_EQ(form->BitBtn1->text(), "Connect");
    const std::string said = caught.Text();
    const std::string tip = Tip_Text(form->Label21->toolTip()).toStdString();
    if (!c.reason) {
        EXPECT_EQ(tip, "");
        EXPECT_EQ(said, "");
        return;
    }
    // The time of day cannot be known in advance, so only its form is checked. The reason is put
    // into the pattern as it is; one with characters such as brackets or a full stop would first
    // have to be escaped. The anchors make sure that nothing else stands before or after.
    const QRegularExpression line(QStringLiteral("^Link lost at [0-2][0-9]:[0-5][0-9]:[0-5][0-9]: %1$")
                                      .arg(QLatin1String(c.reason)));
    EXPECT_TRUE(line.match(QString::fromStdString(tip)).hasMatch()) << tip;
    // The tooltip and the printed line must be the same text, time included, so the time has to be
    // taken once and used for both.
    EXPECT_EQ(said, tip + "\n");
    // The next connect's own status replaces it.
    Connect();
    EXPECT_EQ(form->Label21->toolTip(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Window, Lost_Link,
    ::testing::Values(Loss_Case{"no_status_for_5_s", false, false, "no status from the booster for 5 s"},
                      Loss_Case{"unplugged", true, false, "the port was unplugged"},
                      Loss_Case{"disconnect_pressed", false, true, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- a typed text that begins no entry, left behind

struct Left_Text_Case {
    const char *name;
    int combo;
    int reported;      // the entry the device reported
    const char *typed; // typed over the whole text
    const char *shown; // once the focus has left
    friend void PrintTo(const Left_Text_Case &c, std::ostream *os) { *os << c.name; }
};

class Left_Text : public Window, public ::testing::WithParamInterface<Left_Text_Case> {};

// A text that begins no entry is sent as 0xFF, so on leaving, the box goes back to the last real
// entry the device was given or reported. With 15, "20.0", reported in ComboBox2, the first 9 of
// "99" completes to "9.0" and sends it, and the second matches nothing: leaving shows "9.0". In
// ComboBox3 an "x" sends no real entry, so the reported "10.5" returns.
TEST_P(Left_Text, ShowsTheEntryTheDeviceHolds)
{
    const Left_Text_Case &c = GetParam();
    Drop_Down *box = Combo(form.get(), c.combo);
    Set_Combo_Item_Index(form.get(), c.combo, c.reported);
    Type_Over(box, c.typed);
    // Throws away the frames that the typing sent, so that the last check sees only what leaving
    // the box sends.
    Sent();
    form->Edit1->setFocus(Qt::MouseFocusReason);
    ASSERT_FALSE(box->hasFocus());
    EXPECT_EQ(box->currentText().toStdString(), c.shown);
    // The text and the selected index have to agree, or the box would show one entry and report
    // another.
    EXPECT_EQ(box->Item_Index(), box->findText(QString::fromLatin1(c.shown)));
    EXPECT_EQ(Sent(), Bytes{}) << "the device holds it already";
}

INSTANTIATE_TEST_SUITE_P(
    Window, Left_Text,
    ::testing::Values(Left_Text_Case{"ComboBox2_99_shows_the_9_0_its_9_sent", 2, 15, "99", "9.0"},
                      Left_Text_Case{"ComboBox3_x_shows_the_reported", 3, 2, "x", "10.5"},
                      Left_Text_Case{"ComboBox4_9_shows_the_reported", 4, 1, "9", "11.0"},
                      Left_Text_Case{"ComboBox5_15_shows_the_12_0_its_1_sent", 5, 3, "15", "12.0"},
                      Left_Text_Case{"ComboBox6_7_shows_the_reported", 6, 3, "7", "30"},
                      Left_Text_Case{"ComboBox7_0_shows_the_reported", 7, 4, "0", "500Ms"},
                      Left_Text_Case{"ComboBox3_11_is_an_entry_and_stays", 3, 2, "11", "11.0"}),
    [](const auto &info) { return std::string(info.param.name); });

// The Tick and the connect button go through the real link into this view.
TEST_F(Window, TickOpensThePortChosenInComboBox1)
{
    // "NONE" is row 0, so the row number is also the number of the port. The timer is stopped
    // after the click has started it, and one tick is made by hand, so that exactly one attempt to
    // open the port is seen.
    Pick(form->ComboBox1, 7);
    Left_Click(form->BitBtn1);
    form->Timer1->stop();
    form->Timer1Timer();
    EXPECT_EQ(Fake_Port::opened, std::vector<std::string>{"COM7"});
    EXPECT_EQ(form->Label21->text(), "Connected");
    EXPECT_EQ(form->BitBtn1->text(), "Disconnect");
}

TEST_F(Window, TicksSleepWhileNothingCanHappenAndAClickWakesThem)
{
    // The tick stops its own timer when there is nothing left to wait for, and the click starts it
    // again. The timer is then stopped and restarted around ticks made by hand: the first opens
    // the port, and the second must leave the timer running, because a connected link has to be
    // read and watched.
    form->Timer1->start();
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1->isActive()) << "closed, nothing pending, no timer running";
    Left_Click(form->BitBtn1);
    EXPECT_TRUE(form->Timer1->isActive());
    form->Timer1->stop();
    form->Timer1Timer(); // opens the port and starts the watchdog
    form->Timer1->start();
    form->Timer1Timer();
    EXPECT_TRUE(form->Timer1->isActive()) << "connected";
    form->Timer1->stop();
}

TEST_F(Window, ClosingQueuesTheStoreCommand)
{
    // The store command goes out on closing even though nothing was changed or connected.
    form->close();
    EXPECT_EQ(Sent(), Store());
}

TEST_F(Window, NoTickRunsOnceTheCloseHasBegun)
{
    // Leaves a connect request waiting, which the next tick would act on, and then closes. Waiting
    // three intervals gives a running timer the chance to fire, and the direct call stands for an
    // event that was already queued when the timer stopped. Neither may open the port.
    form->Timer1->start();
    Left_Click(form->BitBtn1); // a connect waits for the next Tick
    form->close();
    EXPECT_FALSE(form->Timer1->isActive());
    QTest::qWait(3 * TICK_INTERVAL_MS);
    form->Timer1Timer(); // a timer event already on its way
    EXPECT_TRUE(Fake_Port::opened.empty());
}

// ---- a held key

// A held key as some X servers report it: the press, then release/press
// pairs that share one timestamp, then the real release.
void Hold_Key(QWidget *widget, Qt::Key key, quint64 from, int repeats)
{
    // A real Space key carries its character, while Return is sent here without a text.
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    // The events are not marked as repeats, so the equal times of a release and the press after it
    // are the one sign that the key was never let go. They are sent to the widget directly, as
    // QTest's key functions would not give this control over the times.
    auto send = [&](QEvent::Type type, quint64 at) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(at);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::KeyPress, from);
    // The first repeat comes 500 ms after the press and the others 40 ms apart. With from at 10000
    // and 19 repeats the pairs fall at 10500, 10540 and so on to 11220, and the real release at
    // 11275. With no repeats it is a plain press, released after 515 ms.
    quint64 at = from + 500;
    for (int i = 0; i < repeats; ++i, at += 40) {
        send(QEvent::KeyRelease, at);
        send(QEvent::KeyPress, at);
    }
    send(QEvent::KeyRelease, at + 15);
}

struct Held_Key {
    const char *name;
    Qt::Key key;
    // Looks the control up in the form of the running test. The table is filled before any form
    // exists, so it cannot hold the widget itself.
    QWidget *(*control)(TForm1 &);
    Bytes once; // what one press sends
    friend void PrintTo(const Held_Key &c, std::ostream *os) { *os << c.name; }
};

class Held : public Window, public ::testing::WithParamInterface<Held_Key> {};

TEST_P(Held, OnePhysicalPressSendsOneCommand)
{
    QWidget *control = GetParam().control(*form);
    control->setFocus(Qt::OtherFocusReason);
    // Drops anything sent by the focus arriving at the control.
    Sent();
    Hold_Key(control, GetParam().key, 10000, 19);
    EXPECT_EQ(Sent(), GetParam().once) << "a 1.5 s hold";
    // A real second press after a real release sends again.
    Hold_Key(control, GetParam().key, 20000, 0);
    // Only the length is compared, because a check box toggles back on the second press: after
    // Down for soft start it sends Up, a different frame of the same size.
    EXPECT_EQ(Sent().size(), GetParam().once.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Held,
    ::testing::Values(
        Held_Key{"Space_On_Voltage_Down", Qt::Key_Space, [](TForm1 &f) -> QWidget * { return f.BitBtn11; },
                 Down(ITEM_OUTPUT_VOLTAGE)},
        Held_Key{"Return_On_Voltage_Up", Qt::Key_Return, [](TForm1 &f) -> QWidget * { return f.BitBtn10; },
                 Up(ITEM_OUTPUT_VOLTAGE)},
        Held_Key{"Space_On_Reset", Qt::Key_Space, [](TForm1 &f) -> QWidget * { return f.BitBtn3; },
                 Down(ITEM_RESET_STATS)},
        // Checked at start: the hold toggles it once, off.
        Held_Key{"Space_On_Soft_Start", Qt::Key_Space, [](TForm1 &f) -> QWidget * { return f.CheckBox4; },
                 Down(ITEM_SOFT_START)}),
    [](const auto &info) { return std::string(info.param.name); });

// A platform that stamps no key event with a time (0 throughout): two
// separate presses are two presses.
TEST_F(Window, PressesWithoutTimesAreNoRepeats)
{
    // With 0 as the time of each event, the release of the first press and the second press have
    // equal times, just like a repeat. A time of 0 must therefore count as no time at all, or the
    // second press would be lost.
    form->BitBtn11->setFocus(Qt::OtherFocusReason);
    Sent();
    for (int press = 0; press < 2; ++press) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            event.setTimestamp(0);
            QApplication::sendEvent(form->BitBtn11, &event);
        }
    }
    EXPECT_EQ(Sent(), Then(Down(ITEM_OUTPUT_VOLTAGE), Down(ITEM_OUTPUT_VOLTAGE)));
}

TEST_F(Window, HeldSpaceTogglesACheckBoxOnce)
{
    // Twenty repeats must count as one toggle. An even number of toggles too many would leave the
    // box where it should be, which is why the second hold has a different number of repeats, 7.
    // After it the box must be back at its first state.
    form->CheckBox3->setFocus(Qt::OtherFocusReason);
    const bool before = form->CheckBox3->isChecked();
    Hold_Key(form->CheckBox3, Qt::Key_Space, 10000, 20);
    EXPECT_NE(form->CheckBox3->isChecked(), before);
    Hold_Key(form->CheckBox3, Qt::Key_Space, 20000, 7);
    EXPECT_EQ(form->CheckBox3->isChecked(), before);
}

// ---- creation

TEST(Window_Creation, TicksWaitForFormCreate)
{
    // The form is built without the fixture, to see it between its constructor and FormCreate. No
    // tick may run in that time. The title is checked here too, because FormCreate replaces it, as
    // the next test shows.
    TForm1 form;
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 50);
    EXPECT_EQ(form.windowTitle(), "DIZ 7730 Doririvi Manager");
    form.FormCreate();
    EXPECT_TRUE(form.Timer1->isActive());
    // The link writes to the device's state, which passes each call on.
    EXPECT_EQ(View, &form.State());
    // Stopped before the form goes, so that no tick is left running when the test ends.
    form.Timer1->stop();
}

TEST(Window_Creation, TitleIsTemplateThenRevision)
{
    TForm1 form;
    form.FormCreate();
    form.Timer1->stop();
    const QString title = form.windowTitle();
    // The first part has 25 characters; 34 blanks bring it to 59 and "Rev: " to 64, where the
    // revision begins, and its 10 characters make 74. A change to the name's length has to be made
    // up in the blanks to keep the revision at 64.
    ASSERT_EQ(title.size(), 74);
    EXPECT_EQ(title, "RER-7730 Doririvi Manager" + QString(34, ' ') + "Rev: 11.01.2019");
    EXPECT_EQ(title.indexOf("11.01.2019"), 64);
}

// ---- the initial look

struct Placed {
    const char *name;
    const char *parent;
    // Relative to the parent named above, as in QWidget::geometry().
    QRect at;
};

// Written out as plain numbers and not taken from the layout table the form is built from, so that
// an unintended change to that table is noticed here.
const Placed Layout[] = {
    {"Panel1", "Client", {8, 8, 673, 593}},
    {"Bevel1", "Panel1", {8, 0, 657, 74}},
    {"ComboBox1", "Panel1", {16, 40, 145, 24}},
    {"BitBtn1", "Panel1", {184, 40, 129, 25}},
    {"BitBtn2", "Panel1", {336, 40, 129, 25}},
    {"Bevel2", "Panel1", {8, 96, 657, 57}},
    {"Edit1", "Panel1", {24, 120, 105, 24}},
    {"Edit2", "Panel1", {144, 120, 105, 24}},
    {"Edit3", "Panel1", {264, 120, 105, 24}},
    {"Panel2", "Panel1", {384, 120, 89, 25}},
    {"Panel3", "Panel1", {472, 120, 89, 25}},
    {"Panel4", "Panel1", {560, 120, 89, 25}},
    {"ComboBox2", "Panel1", {168, 184, 73, 24}},
    {"ComboBox3", "Panel1", {168, 216, 73, 24}},
    {"ComboBox4", "Panel1", {168, 248, 73, 24}},
    {"ComboBox5", "Panel1", {168, 280, 73, 24}},
    {"RadioGroup1", "Panel1", {24, 312, 257, 49}},
    {"ComboBox6", "Panel1", {496, 184, 73, 24}},
    {"CheckBox1", "Panel1", {352, 224, 225, 17}},
    {"CheckBox2", "Panel1", {352, 248, 281, 17}},
    {"CheckBox3", "Panel1", {352, 272, 281, 17}},
    {"CheckBox4", "Panel1", {352, 296, 281, 17}},
    {"CheckBox6", "Panel1", {352, 320, 289, 17}},
    {"ComboBox7", "Panel1", {488, 352, 81, 24}},
    {"Panel6", "Panel1", {24, 400, 217, 89}},
    {"Bevel3", "Panel6", {8, 32, 201, 49}},
    {"BitBtn10", "Panel6", {152, 40, 25, 33}},
    {"BitBtn11", "Panel6", {176, 40, 25, 33}},
    {"Panel5", "Panel1", {320, 400, 345, 89}},
    {"Bevel10", "Panel5", {8, 32, 105, 49}},
    {"BitBtn4", "Panel5", {56, 40, 25, 33}},
    {"BitBtn5", "Panel5", {80, 40, 25, 33}},
    {"Bevel9", "Panel5", {112, 32, 113, 49}},
    {"BitBtn6", "Panel5", {168, 40, 25, 33}},
    {"BitBtn8", "Panel5", {192, 40, 25, 33}},
    {"Bevel8", "Panel5", {224, 32, 113, 49}},
    {"BitBtn7", "Panel5", {280, 40, 25, 33}},
    {"BitBtn9", "Panel5", {304, 40, 25, 33}},
    {"Bevel4", "Panel1", {8, 504, 649, 41}},
    {"Edit4", "Panel1", {128, 512, 65, 24}},
    {"Edit5", "Panel1", {392, 512, 65, 24}},
    {"BitBtn3", "Panel1", {560, 512, 89, 25}},
    {"Bevel6", "Panel1", {8, 552, 345, 33}},
    {"Bevel7", "Panel1", {368, 552, 297, 33}},
};

// Has a point and no size, because a label's size follows from its text and font. A null text
// stands for the row of blanks that Label21 starts with.
struct Text_Label {
    const char *name;
    const char *parent;
    QPoint at;
    const char *text;
};

const Text_Label Labels[] = {
    {"Label1", "Panel1", {16, 16}, "Comm Port:"},
    {"Label30", "Panel1", {520, 24}, "RXd:"},
    {"Label22", "Panel1", {576, 24}, "0"},
    {"Label31", "Panel1", {520, 48}, "TXd:"},
    {"Label23", "Panel1", {576, 48}, "0"},
    {"Label2", "Panel1", {24, 104}, "Input Voltage:"},
    {"Label3", "Panel1", {144, 104}, "Output Voltage:"},
    {"Label4", "Panel1", {264, 104}, "Output Current:"},
    {"Label13", "Panel1", {24, 188}, "Current Limit:"},
    {"Label5", "Panel1", {248, 188}, "Amps"},
    {"Label6", "Panel1", {24, 220}, "Input Low Limit:"},
    {"Label7", "Panel1", {248, 220}, "Volts"},
    {"Label9", "Panel1", {24, 252}, "Enable Low Limit:"},
    {"Label14", "Panel1", {248, 252}, "Volts"},
    {"Label10", "Panel1", {24, 284}, "Enable High Limit:"},
    {"Label15", "Panel1", {248, 284}, "Volts"},
    {"Label12", "Panel1", {352, 188}, "Ignition Hold Time:"},
    {"Label11", "Panel1", {576, 188}, "Minutes"},
    {"Label24", "Panel1", {352, 356}, "Slow Blow Time"},
    {"Label28", "Panel6", {24, 8}, "Set Output Voltage"},
    {"Label29", "Panel6", {24, 48}, "Voltage Up/Down"},
    {"Label27", "Panel5", {43, 9}, "Calibrate Voltage and Current Display"},
    {"Label8", "Panel5", {22, 49}, "V in"},
    {"Label25", "Panel5", {125, 49}, "V out"},
    {"Label26", "Panel5", {243, 49}, "I out"},
    {"Label16", "Panel1", {24, 516}, "Peak Current:"},
    {"Label17", "Panel1", {200, 516}, "Amps"},
    {"Label18", "Panel1", {264, 516}, "Average Current:"},
    {"Label19", "Panel1", {464, 516}, "Amps"},
    {"Label20", "Panel1", {24, 560}, "Serial Status:"},
    {"Label21", "Panel1", {128, 560}, nullptr}, // 118 blanks
    {"Label32", "Panel1", {376, 560}, "Software Rev: "},
    {"Label33", "Panel1", {488, 560}, "xxxxxxxx_x"},
};

TEST_F(Window, EveryControlInItsPlace)
{
    for (const Placed &p : Layout) {
        // Looks the control up by its object name at any depth, so the parent is checked
        // separately.
        const QWidget *w = form->findChild<QWidget *>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->parentWidget()->objectName(), p.parent) << p.name;
        EXPECT_EQ(w->geometry(), p.at) << p.name;
    }
    // The size is that of the window with its frame. The menu bar's height is added to the 648
    // because it differs between styles and fonts.
    EXPECT_EQ(form->frameGeometry().size(), QSize(706, 648 + form->Menu_Bar->height()));
}

// The window before the menu bar: each control at its place in the layout,
// chained through its containers, relative to the window's client area.
QRect Without_Menu_Bar(const char *name)
{
    // Adds up the places of the containers until it reaches "Client". BitBtn10 is at (152, 40) in
    // Panel6, which is at (24, 400) in Panel1, itself at (8, 8), so it comes out at (184, 448)
    // with its own size kept. A name that is not in the table gives a null rectangle.
    for (const Placed &p : Layout) {
        if (std::string(p.name) == name)
            return std::string(p.parent) == "Client" ? p.at : p.at.translated(Without_Menu_Bar(p.parent).topLeft());
    }
    return {};
}

TEST_F(Window, MenuBarLeavesEveryControlWhereItWas)
{
    const int menu = form->Menu_Bar->height();
    // With a menu bar of no height the checks below would hold even if the client area did not
    // move down for it.
    ASSERT_GT(menu, 0);
    EXPECT_EQ(form->Menu_Bar->geometry(), QRect(0, 0, form->width(), menu));
    // The client area keeps the size the whole window had inside its frame;
    // only the outer height grows, by the menu bar.
    const QSize frame = form->frameGeometry().size() - form->size();
    // Starts right under the menu bar and takes the old outer size of 706 by 648 less the window
    // frame's borders, which depend on the window manager and are therefore measured and not
    // written down.
    EXPECT_EQ(form->Client->geometry(), QRect(QPoint(0, menu), QSize(706, 648) - frame));
    for (const Placed &p : Layout) {
        const QWidget *w = form->findChild<QWidget *>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(QRect(w->mapTo(form->Client, QPoint(0, 0)), w->size()), Without_Menu_Bar(p.name)) << p.name;
    }
    for (const Text_Label &l : Labels) {
        const QWidget *w = form->findChild<QWidget *>(l.name);
        EXPECT_EQ(w->mapTo(form->Client, QPoint(0, 0)), l.at + Without_Menu_Bar(l.parent).topLeft()) << l.name;
    }
    // Nothing of the client area lies under the menu bar.
    for (const QWidget *w : form->Client->findChildren<QWidget *>()) {
        // The search also finds the popups of the drop-down lists, which are windows of their own.
        // Their position within the form has no meaning, so they are left out.
        if (w->window() == form.get()) {
            EXPECT_GE(w->mapTo(form.get(), QPoint(0, 0)).y(), menu) << w->objectName().toStdString();
        }
    }
}

TEST_F(Window, LabelsWithTheirTexts)
{
    int count = 0;
    for (const Text_Label &l : Labels) {
        const auto *label = form->findChild<Auto_Label *>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        ++count;
        EXPECT_EQ(label->parentWidget()->objectName(), l.parent) << l.name;
        EXPECT_EQ(label->pos(), l.at) << l.name;
        const QString text = l.text ? QString(l.text) : QString(118, ' ');
        EXPECT_EQ(label->text(), text) << l.name;
        EXPECT_EQ(label->width(), QFontMetrics(label->font()).horizontalAdvance(text)) << l.name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.name;
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << l.name;
    }
    // Guards the table itself: a row removed by mistake would otherwise just mean one label fewer
    // checked.
    EXPECT_EQ(count, 33);
}

TEST_F(Window, InitialValues)
{
    // These five boxes show a text without having an entry selected. "11.5", "12.0" and "15" are
    // in their lists and "30" and "10" are not, yet the index is -1 for all five: what is shown at
    // start is a placeholder and not a choice.
    const std::pair<Drop_Down *, const char *> placeholders[] = {
        {form->ComboBox2, "30"}, {form->ComboBox3, "10"}, {form->ComboBox4, "11.5"},
        {form->ComboBox5, "12.0"}, {form->ComboBox6, "15"}};
    for (const auto &[box, text] : placeholders) {
        EXPECT_EQ(box->currentText(), text) << box->objectName().toStdString();
        EXPECT_EQ(box->Item_Index(), -1) << box->objectName().toStdString();
    }
    EXPECT_EQ(form->ComboBox1->Item_Index(), 3);
    EXPECT_EQ(form->ComboBox1->currentText(), "COM3");
    EXPECT_EQ(form->ComboBox7->Item_Index(), 2);
    EXPECT_EQ(form->ComboBox7->currentText(), "300Ms");

    const std::tuple<Check_Box *, const char *, bool> boxes[] = {
        {form->CheckBox1, "Enable on input at low limit", true},
        {form->CheckBox2, "Power controlled by ignition lead", true},
        {form->CheckBox3, "Ignition turn off timer enabled", false},
        {form->CheckBox4, "Soft Start Enabled", true},
        {form->CheckBox6, "Audible Alarm on low voltage Enabled", false}};
    for (const auto &[box, text, checked] : boxes) {
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->isChecked(), checked) << text;
        EXPECT_FALSE(box->isTristate());
    }
    // The numbering has a gap on purpose here: there must be no CheckBox5 at all, not even a
    // hidden one.
    EXPECT_EQ(form->findChild<QCheckBox *>("CheckBox5"), nullptr);

    EXPECT_EQ(form->RadioGroup1->title(), "[ Electronic Fuse ]");
    EXPECT_EQ(form->RadioGroup1->Button(0)->text(), "Fast Blow");
    EXPECT_EQ(form->RadioGroup1->Button(1)->text(), "Slow Blow");
    EXPECT_LT(form->RadioGroup1->Button(0)->x(), form->RadioGroup1->Button(1)->x());
    EXPECT_EQ(form->RadioGroup1->Button(0)->y(), form->RadioGroup1->Button(1)->y());
    EXPECT_EQ(form->RadioGroup1->Item_Index(), 0);

    for (int edit = 1; edit <= 5; ++edit) {
        EXPECT_EQ(Edit(form.get(), edit)->text(), "0.0");
        EXPECT_TRUE(Edit(form.get(), edit)->isReadOnly());
    }
    const std::pair<Lamp *, const char *> lamps[] = {
        {form->Panel2, "IN LOW"}, {form->Panel3, "HI CURRENT"}, {form->Panel4, "ENABLED"}};
    for (const auto &[lamp, caption] : lamps) {
        EXPECT_EQ(lamp->text(), caption);
        EXPECT_EQ(lamp->Colour(), QApplication::palette().color(QPalette::Button));
        EXPECT_EQ(lamp->alignment(), Qt::AlignCenter);
    }

    // Eight of the buttons have an empty caption and are known to the eye by their picture alone,
    // so a missing icon would leave them blank.
    const std::pair<Picture_Button *, const char *> captions[] = {
        {form->BitBtn1, "Connect"}, {form->BitBtn2, "Write Data"}, {form->BitBtn3, "Reset"},
        {form->BitBtn4, ""}, {form->BitBtn5, ""}, {form->BitBtn6, ""}, {form->BitBtn7, ""},
        {form->BitBtn8, ""}, {form->BitBtn9, ""}, {form->BitBtn10, ""}, {form->BitBtn11, ""}};
    for (const auto &[button, caption] : captions) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
    }
}

TEST_F(Window, TheLists)
{
    // The order counts as much as the texts, since it is an entry's index that is sent to the
    // device and read back from it. An entry put in the middle would change the meaning of those
    // after it.
    const std::pair<Drop_Down *, QStringList> lists[] = {
        {form->ComboBox1, {"NONE", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}},
        {form->ComboBox2, {"5.0",  "6.0",  "7.0",  "8.0",  "9.0",  "10.0", "11.0", "12.0", "13.0",
                           "14.0", "15.0", "16.0", "17.0", "18.0", "19.0", "20.0", "21.0", "22.0",
                           "23.0", "24.0", "25.0", "26.0", "27.0", "28.0", "29.0", "30.0"}},
        {form->ComboBox3, {"9.5", "10.0", "10.5", "11.0", "11.5", "12.0", "12.5", "13.0"}},
        {form->ComboBox4, {"10.5", "11.0", "11.5", "12.0", "12.5", "13.0"}},
        {form->ComboBox5, {"12.0", "12.5", "13.0", "13.5", "14.0"}},
        {form->ComboBox6, {"5", "10", "15", "30", "45", "60", "120", "240"}},
        {form->ComboBox7, {"100Ms", "200Ms", "300Ms", "400Ms", "500Ms", "600Ms", "700Ms", "800Ms",
                           "900Ms", "1Sec"}},
    };
    for (const auto &[box, entries] : lists) {
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        EXPECT_EQ(shown, entries) << box->objectName().toStdString();
        EXPECT_TRUE(box->isEditable());
        EXPECT_EQ(box->maxVisibleItems(), 8);
    }
}

TEST_F(Window, CalibrationPanelStaysHidden)
{
    // The panel is hidden itself, while its children are merely not visible because of it;
    // isHidden() would be false for a child that was never hidden on its own.
    EXPECT_TRUE(form->Panel5->isHidden());
    for (QWidget *w : form->Panel5->findChildren<QWidget *>())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_TRUE(form->Panel6->isVisible());
}

TEST_F(Window, ExactlySixTooltips)
{
    const std::map<QString, QString> expected = {
        {"Label13", "Electronic fuse setting"},
        {"Label6", "Shutdown on low voltage limit"},
        {"Label9", "Enable if at or below this voltage"},
        {"Label10", "Disable if at or above this voltage"},
        {"Label12", "Hold timer after ignition is off"},
        {"BitBtn1", "Connect to Revir Ezivave"},
    };
    std::map<QString, QString> shown;
    // The form is looked at separately, because findChildren() returns its descendants and not the
    // form itself. Comparing whole maps then finds both a lost tooltip and one too many.
    if (!form->toolTip().isEmpty())
        shown[form->objectName()] = form->toolTip();
    for (const QWidget *w : form->findChildren<QWidget *>())
        if (!w->toolTip().isEmpty())
            shown[w->objectName()] = w->toolTip();
    EXPECT_EQ(shown, expected);
}

// The named control a focused widget belongs to.
QString Owner(QWidget *w)
{
    // The focus is often on an inner widget, such as a list's line edit or one button of the radio
    // group. This climbs from there to the first control with a known name, and gives "?" when
    // there is none or the widget is null.
    while (w && !(w->objectName().startsWith("ComboBox") || w->objectName().startsWith("BitBtn") ||
                  w->objectName().startsWith("Edit") || w->objectName().startsWith("CheckBox") ||
                  w->objectName() == "RadioGroup1"))
        w = w->parentWidget();
    return w ? w->objectName() : QString("?");
}

TEST_F(Window, KeyboardOrder)
{
    EXPECT_EQ(Owner(Focused()), "ComboBox1");
    // Starts with the stop after the one that has the focus and ends with that one, so the last
    // Tab proves that the order closes into a ring. The buttons of the hidden calibration panel,
    // BitBtn4 to BitBtn9, are not in it.
    const QStringList order = {"BitBtn1",   "BitBtn2",   "Edit1",     "Edit2",     "Edit3",
                               "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6",
                               "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox6",
                               "Edit4",     "Edit5",     "BitBtn3",   "RadioGroup1", "ComboBox7",
                               "BitBtn10",  "BitBtn11",  "ComboBox1"};
    QStringList visited;
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(Focused(), Qt::Key_Tab);
        visited << Owner(Focused());
    }
    EXPECT_EQ(visited, order);
    // Tabbing through the form sends frames of its own, from the keys released on check boxes and
    // from leaving the radio group. They are not the subject here and are dropped.
    Take_Tx();
    for (const char *name : {"Panel1", "Panel2", "Panel5", "Panel6", "Bevel1", "RadioGroup1"})
        EXPECT_EQ(form->findChild<QWidget *>(name)->focusPolicy(), Qt::NoFocus) << name;
}

// The layout table is what the window shows: the literal places and texts
// above prove that nothing moved, this that the table says the same.
TEST_F(Window, BuiltFromTheLayoutTable)
{
    for (const Control_Layout &c : Form_Layout) {
        // Adds the control's name to each failure inside the loop, so the checks below need no
        // message of their own.
        SCOPED_TRACE(c.name);
        const QWidget *w = form->findChild<QWidget *>(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
        const QRect rect(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        // The size of a label comes from its text and font, so only its place is compared with the
        // table.
        if (c.kind == Control_Kind::LABEL) {
            EXPECT_EQ(w->pos(), rect.topLeft());
        } else {
            EXPECT_EQ(w->geometry(), rect);
        }
        EXPECT_EQ(w->font().pixelSize(), c.font_size);
        EXPECT_EQ(w->toolTip(), c.tooltip);
        EXPECT_EQ(w->isHidden(), c.hidden);
        if (c.accessible_name[0] != '\0') {
            EXPECT_EQ(w->accessibleName(), c.accessible_name);
        }
        if (c.description[0] != '\0') {
            EXPECT_EQ(w->accessibleDescription(), c.description);
        }

        QStringList entries;
        for (int i = 0; i < c.entry_count; ++i)
            entries << c.entries[i];
        switch (c.kind) {
        case Control_Kind::PANEL:
        case Control_Kind::BEVEL:
            EXPECT_NE(qobject_cast<const QFrame *>(w), nullptr);
            break;
        case Control_Kind::LABEL: {
            const auto *label = dynamic_cast<const Auto_Label *>(w);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), c.caption);
            // A label that names a control must be its buddy, which is how assistive technology
            // learns what the control is called.
            if (c.names[0] != '\0') {
                ASSERT_NE(label->buddy(), nullptr);
                EXPECT_EQ(label->buddy()->objectName(), c.names);
            }
            break;
        }
        case Control_Kind::EDIT_READONLY: {
            const auto *edit = qobject_cast<const QLineEdit *>(w);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), c.caption);
            EXPECT_TRUE(edit->isReadOnly());
            break;
        }
        case Control_Kind::COMBO_DROPDOWN: {
            const auto *box = qobject_cast<const Drop_Down *>(w);
            ASSERT_NE(box, nullptr);
            QStringList shown;
            for (int i = 0; i < box->count(); ++i)
                shown << box->itemText(i);
            // ComboBox1 may hold the system's ports after its ten.
            EXPECT_EQ(shown.mid(0, c.entry_count), entries);
            EXPECT_EQ(box->Item_Index(), c.initial);
            // An initial index of -1 means that no entry is selected and the placeholder is shown.
            // The condition also keeps the negative index from being used on the entries.
            EXPECT_EQ(box->currentText(), c.initial >= 0 ? QString(c.entries[c.initial]) : QString(c.placeholder));
            break;
        }
        case Control_Kind::BUTTON_PICTURE: {
            const auto *button = dynamic_cast<const Picture_Button *>(w);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), c.caption);
            EXPECT_NE(c.picture, Control_Picture::NONE);
            break;
        }
        case Control_Kind::CHECKBOX: {
            const auto *box = qobject_cast<const Check_Box *>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), c.caption);
            EXPECT_EQ(box->isChecked(), c.initial == 1);
            EXPECT_EQ(form->Setting_Widget(c.row), box);
            break;
        }
        case Control_Kind::RADIO_GROUP: {
            const auto *group = qobject_cast<const Radio_Group *>(w);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->title(), c.caption);
            for (int i = 0; i < c.entry_count; ++i)
                EXPECT_EQ(group->Button(i)->text(), entries[i]);
            EXPECT_EQ(group->Item_Index(), c.initial);
            break;
        }
        case Control_Kind::LAMP: {
            const auto *lamp = dynamic_cast<const Lamp *>(w);
            ASSERT_NE(lamp, nullptr);
            EXPECT_EQ(lamp->text(), c.caption);
            EXPECT_EQ(form->Lamp_Panel(c.row), lamp);
            break;
        }
        }
        // The rows of the table are tied to the form's own lookups from here on: the same widget
        // must be found by its name and by its row or number.
        if (c.kind == Control_Kind::EDIT_READONLY) {
            EXPECT_EQ(form->Reading_Box(c.row), w);
        }
        if (c.kind == Control_Kind::COMBO_DROPDOWN) {
            // A negative row marks the one list that is no setting, the choice of port.
            EXPECT_EQ(c.row >= 0 ? form->Setting_Widget(c.row) : form->ComboBox1, w);
        }
        if (c.kind == Control_Kind::LABEL && c.number != 0) {
            EXPECT_EQ(Label(form.get(), c.number), w);
        }
    }
    // Every named control of the window is in the table.
    for (const QWidget *w : form->Client->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        // The digits required at the end let through the numbered controls and leave out the
        // widgets that Qt makes inside them. This checks the other direction from the loop above:
        // a control in the window but not in the table.
        if (QRegularExpression("^(Panel|Bevel|Label|Edit|ComboBox|BitBtn|CheckBox|RadioGroup)\\d+$").match(name).hasMatch()) {
            EXPECT_NE(Find_Control(name.toStdString()), nullptr) << name.toStdString();
        }
    }
}

TEST_F(Window, KeyboardOrderIsTheTables)
{
    std::vector<const Control_Layout *> stops;
    // Collects the controls the Tab key can reach. A control in a hidden container keeps its tab
    // order in the table but is passed over by Qt, so it is left out. The parent is null for a
    // container that is not in the table, and such a container counts as shown.
    for (const Control_Layout &c : Form_Layout)
        if (const Control_Layout *parent = Find_Control(c.parent);
            c.tab_order != NO_TAB_STOP && !(parent && parent->hidden))
            stops.push_back(&c);
    std::sort(stops.begin(), stops.end(),
              [](const Control_Layout *a, const Control_Layout *b) { return a->tab_order < b->tab_order; });
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(Owner(Focused()), stops.front()->name);
    QStringList expected, visited;
    // The radio group is one stop: its checked choice takes the focus.
    for (std::size_t i = 1; i <= stops.size(); ++i) {
        // The focus is on stop 0 at first, so the Tab number i should reach stop i. The remainder
        // turns the last one back to stop 0, which closes the ring.
        expected << stops[i % stops.size()]->name;
        QTest::keyClick(Focused(), Qt::Key_Tab);
        visited << Owner(Focused());
    }
    EXPECT_EQ(visited, expected);
    Take_Tx();
}

TEST(Window_Font, MsSansSerifElseLiberationSansBold)
{
    // Works out the expected family from what the machine has, in the order of preference, so the
    // test holds with or without either font.
    const QStringList families = QFontDatabase::families();
    const QString expected = families.contains("MS Sans Serif", Qt::CaseInsensitive) ? "MS Sans Serif"
                             : families.contains("Liberation Sans", Qt::CaseInsensitive)
                                 ? "Liberation Sans"
                                 : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    TForm1 form;
    EXPECT_EQ(form.font().family(), expected);
    // The font's own family is merely what was asked for; QFontInfo tells which one is really
    // used, and so would show a silent replacement.
    EXPECT_EQ(QFontInfo(form.font()).family(), expected);
    EXPECT_EQ(form.font().pixelSize(), 13);
    EXPECT_TRUE(form.font().bold());
    for (const QWidget *w : {static_cast<QWidget *>(form.Label1), static_cast<QWidget *>(form.ComboBox2),
                             static_cast<QWidget *>(form.CheckBox6), static_cast<QWidget *>(form.BitBtn2)}) {
        EXPECT_EQ(w->font().pixelSize(), 13);
        EXPECT_TRUE(w->font().bold());
    }
    // The lamps have a smaller font than the rest, 11 pixels against 13, but the same family and
    // weight.
    for (const Lamp *lamp : {form.Panel2, form.Panel3, form.Panel4}) {
        EXPECT_EQ(lamp->font().family(), expected);
        EXPECT_EQ(lamp->font().pixelSize(), 11);
        EXPECT_TRUE(lamp->font().bold());
    }
}

// ---- every text fits its control

int Advance(const QWidget *w, const QString &text) { return QFontMetrics(w->font()).horizontalAdvance(text); }

TEST_F(Window, EveryTextFits)
{
    // A label ends before the control to its right (or its container's edge).
    const std::pair<const QWidget *, int> label_room[] = {
        {form->Label1, 657},        {form->Label30, 576},       {form->Label31, 576},
        {form->Label22, 665},       {form->Label23, 665},       {form->Label2, 144},
        {form->Label3, 264},        {form->Label4, 384},        {form->Label13, 168},
        {form->Label6, 168},        {form->Label9, 168},        {form->Label10, 168},
        {form->Label5, 352},        {form->Label7, 352},        {form->Label14, 352},
        {form->Label15, 352},       {form->Label12, 496},       {form->Label11, 665},
        {form->Label24, 488},       {form->Label28, 216},       {form->Label29, 152},
        {form->Label27, 344},       {form->Label8, 56},         {form->Label25, 168},
        {form->Label26, 280},       {form->Label16, 128},       {form->Label17, 264},
        {form->Label18, 392},       {form->Label19, 560},       {form->Label20, 128},
        {form->Label32, 488},       {form->Label33, 665},
    };
    // The limits are in the coordinates of the label's own parent. Label13 may reach 168, where
    // ComboBox2 begins, and Label28 may reach 216, the last column of Panel6, which is 217 wide.
    for (const auto &[label, room] : label_room)
        EXPECT_LE(label->geometry().right(), room) << label->objectName().toStdString();

    // "Disconnect" is the longer of the two captions of BitBtn1, so it is the one that has to fit.
    form->Show_Disconnect_Caption();
    for (const QPushButton *b : {static_cast<QPushButton *>(form->BitBtn1), static_cast<QPushButton *>(form->BitBtn2),
                                 static_cast<QPushButton *>(form->BitBtn3)})
        EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();

    for (const Check_Box *box : {form->CheckBox1, form->CheckBox2, form->CheckBox3, form->CheckBox4, form->CheckBox6})
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->text().toStdString();
    for (int i = 0; i < 2; ++i) {
        const QRadioButton *b = form->RadioGroup1->Button(i);
        // The size hint covers the round mark and the spacing as well as the text, so a button at
        // least that large cuts nothing off.
        EXPECT_LE(b->sizeHint().width(), b->width());
        EXPECT_LE(b->sizeHint().height(), b->height());
    }
    EXPECT_LT(Advance(form->RadioGroup1, form->RadioGroup1->title()), form->RadioGroup1->width());

    for (int n = 1; n <= 7; ++n) {
        const Drop_Down *box = Combo(form.get(), n);
        const int room = box->lineEdit()->width() - 4; // the text field's own margins
        // Goes through each entry of the list, not just the one shown, since any of them may be
        // picked later.
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(Advance(box, box->itemText(i)), room) << box->itemText(i).toStdString();
        EXPECT_LE(QFontMetrics(box->font()).height(), box->lineEdit()->height());
    }
    for (int n = 1; n <= 5; ++n) {
        const QLineEdit *edit = Edit(form.get(), n);
        // Measured with a long reading instead of the "0.0" shown at start, leaving 8 pixels for
        // the frame and margins.
        EXPECT_LE(Advance(edit, "255.9"), edit->width() - 8);
    }
    for (const Lamp *lamp : {form->Panel2, form->Panel3, form->Panel4})
        EXPECT_LE(Advance(lamp, lamp->text()), lamp->width() - 4) << lamp->text().toStdString();
}

TEST(Window_Pictures, GreyedCopiesDiffer)
{
    for (Picture p : {Picture::KEY, Picture::PAINT_POT, Picture::BRUSH, Picture::ARROW_UP, Picture::ARROW_DOWN}) {
        const QImage image = Picture_Image(p);
        EXPECT_EQ(image.size(), QSize(16, 16));
        // The greyed copy has to differ from the picture, and each of its pixels must be either
        // fully transparent or have as much red as blue, so that no colour of the original remains
        // to suggest an enabled button.
        const QImage grey = Disabled_Image(image);
        EXPECT_NE(image, grey);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_TRUE(qAlpha(grey.pixel(x, y)) == 0 || qRed(grey.pixel(x, y)) == qBlue(grey.pixel(x, y)));
    }
    // The down arrow is the up arrow upside down.
    EXPECT_EQ(Picture_Image(Picture::ARROW_DOWN), Picture_Image(Picture::ARROW_UP).mirrored(false, true));
}

} // namespace
