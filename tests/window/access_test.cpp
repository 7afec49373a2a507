// What assistive technology reads of the windows, asked of Qt's accessible
// interfaces in the process: names, labels, descriptions, roles and states,
// the focus outline's contrast, and the keys of the preview and trend
// windows. The events on the real bus are tried by tests/access.
#include <QAccessible>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/window/numbered.h"
#include "tests/window/dialogs.h"
#include "tests/window/form_fixture.h"
#include "tests/window/frames.h"
#include "core/settings_file.h"
#include "window/trend_window.h"

namespace {

// Changes the widgets by clicks, key presses and direct calls, then reads back what a screen
// reader would be told, with short helpers that fetch a widget's accessible interface and its
// texts. The main window's tests share a fixture with the form on the fake port; the parameterized
// ones find their widget by object name. The load preview's fixture adds a connected booster and a
// settings file on disk, and answers the dialogs in the order they open. The trend window's
// fixture needs no form: it fills a store with a minute of samples and opens the window on that.
QAccessibleInterface *Accessible(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }

// The interface is used unchecked here and in the helpers below, so w must be a live widget that
// Qt has an interface for.
QString Name(QWidget *w) { return Accessible(w)->text(QAccessible::Name); }
QString Description(QWidget *w) { return Accessible(w)->text(QAccessible::Description); }

// The texts of whatever labels w.
QStringList Labelled_By(QWidget *w)
{
    QStringList texts;
    // Each relation pairs an interface with the kind of relation; asked for Label, it gives the
    // objects that label w. Callers compare the whole list, so a missing label or a second one
    // fails as well as a wrong one.
    for (const auto &[label, relation] : Accessible(w)->relations(QAccessible::Label))
        texts << label->text(QAccessible::Name);
    return texts;
}

class Access : public Form_Fixture {};

struct Reading_Box {
    const char *box, *name, *description;
};
// GoogleTest finds this by the argument's type and prints the box's name for a failing row instead
// of the struct's raw bytes.
void PrintTo(const Reading_Box &row, std::ostream *out) { *out << row.box; }

class Reading_Box_Named : public Access, public ::testing::WithParamInterface<Reading_Box> {};

TEST_P(Reading_Box_Named, ByItsCaptionWithItsUnit)
{
    // Looked up by object name, so the table's names must match those set in the form; the result
    // is used without a null check.
    auto *box = form->findChild<QLineEdit *>(GetParam().box);
    EXPECT_EQ(Name(box), GetParam().name);
    EXPECT_EQ(Labelled_By(box), QStringList{GetParam().name});
    EXPECT_EQ(Description(box), GetParam().description);
}

// The lambda supplies the last part of the test's name, as in
// Boxes/Reading_Box_Named.ByItsCaptionWithItsUnit/Edit1. It must be unique within the list and
// hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, Reading_Box_Named,
                         ::testing::Values(Reading_Box{"Edit1", "Input Voltage:", "In volts"},
                                           Reading_Box{"Edit2", "Output Voltage:", "In volts"},
                                           Reading_Box{"Edit3", "Output Current:", "In amps"},
                                           Reading_Box{"Edit4", "Peak Current:", "In amps"},
                                           Reading_Box{"Edit5", "Average Current:", "In amps"}),
                         [](const auto &info) { return std::string(info.param.box); });

struct Labelled {
    // A null description means that the row checks the label alone.
    const char *widget, *label, *description;
};
void PrintTo(const Labelled &row, std::ostream *out) { *out << row.widget; }

class Labelled_By_Caption : public Access, public ::testing::WithParamInterface<Labelled> {};

// Qt on Linux names a list by its text; the caption comes as its label.
TEST_P(Labelled_By_Caption, WithUnitAndTooltipInTheDescription)
{
    auto *w = form->findChild<QWidget *>(GetParam().widget);
    EXPECT_EQ(Labelled_By(w), QStringList{GetParam().label});
    if (GetParam().description) {
        EXPECT_EQ(Description(w), GetParam().description);
    }
}

// Captions are compared to the letter: "Slow Blow Time" has no colon, and "Software Rev: " ends in
// a space.
INSTANTIATE_TEST_SUITE_P(
    Controls, Labelled_By_Caption,
    ::testing::Values(Labelled{"ComboBox1", "Comm Port:", nullptr},
                      Labelled{"ComboBox2", "Current Limit:", "In amps. Electronic fuse setting"},
                      Labelled{"ComboBox3", "Input Low Limit:", "In volts. Shutdown on low voltage limit"},
                      Labelled{"ComboBox4", "Enable Low Limit:", "In volts. Enable if at or below this voltage"},
                      Labelled{"ComboBox5", "Enable High Limit:", "In volts. Disable if at or above this voltage"},
                      Labelled{"ComboBox6", "Ignition Hold Time:", "In minutes. Hold timer after ignition is off"},
                      Labelled{"ComboBox7", "Slow Blow Time", nullptr}, Labelled{"Label22", "RXd:", nullptr},
                      Labelled{"Label23", "TXd:", nullptr}, Labelled{"Label33", "Software Rev: ", nullptr},
                      Labelled{"Label21", "Serial Status:", nullptr}),
    [](const auto &info) { return std::string(info.param.widget); });

TEST_F(Access, ButtonsAreNamed)
{
    const std::pair<QWidget *, const char *> buttons[] = {
        {form->BitBtn1, "Connect"},
        {form->BitBtn2, "Write Data"},
        {form->BitBtn3, "Reset"},
        {form->BitBtn10, "Output voltage up"},
        {form->BitBtn11, "Output voltage down"},
    };
    for (const auto &[button, name] : buttons) {
        EXPECT_EQ(Name(button), name);
        EXPECT_EQ(Accessible(button)->role(), QAccessible::Button) << name;
    }
}

// The caption is switched by calling the form directly, so no connection is needed. The
// description has to change with it both ways, or a reader would hear "Connect" on a button that
// disconnects.
TEST_F(Access, ConnectsDescriptionFollowsItsCaption)
{
    EXPECT_EQ(Description(form->BitBtn1), "Connect to Revir Ezivave");
    form->Show_Disconnect_Caption();
    EXPECT_EQ(Name(form->BitBtn1), "Disconnect");
    EXPECT_EQ(Description(form->BitBtn1), "Disconnect from Revir Ezivave");
    form->Display_Reset();
    EXPECT_EQ(Description(form->BitBtn1), "Connect to Revir Ezivave");
}

TEST_F(Access, LampsSayWhetherTheyAreLit)
{
    const std::pair<int, const char *> lamps[] = {{2, "IN LOW"}, {3, "HI CURRENT"}, {4, "ENABLED"}};
    for (const auto &[panel, caption] : lamps) {
        Lamp *lamp = Lamp_Panel(form.get(), panel);
        const QString name(caption);
        EXPECT_EQ(Description(lamp), name + ": off");
        // Panel 4 is lit in lime and the other two in red; the button face colour stands for
        // unlit. Panel 2 thus goes from "IN LOW: off" to "IN LOW: on" and back.
        Set_Lamp_Colour(form.get(), panel, panel == 4 ? CL_LIME : CL_RED);
        EXPECT_EQ(Description(lamp), name + ": on");
        Set_Lamp_Colour(form.get(), panel, CL_BTN_FACE);
        EXPECT_EQ(Description(lamp), name + ": off");
    }
}

TEST_F(Access, StatusLineIsAStatusBarWithItsRemedy)
{
    // One interface is kept for the whole test, so the later reads also show that it follows the
    // label's present text and not what it held when fetched.
    QAccessibleInterface *status = Accessible(form->Label21);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), "");
    form->Label21->Set_Caption("Failed to Connect: busy");
    // The tooltip's first line repeats the caption. The description must leave that line out, or
    // the message would be read twice, once as name and once as description.
    form->Label21->setToolTip("Failed to Connect: busy\nClose minicom, or pick another port.");
    EXPECT_EQ(status->text(QAccessible::Name), "Failed to Connect: busy");
    EXPECT_EQ(status->text(QAccessible::Description), "Close minicom, or pick another port.");
}

// A reading that stays must not reset the box: a selection made to copy it
// stays too.
TEST_F(Access, TheSameReadingLeavesTheBoxAlone)
{
    Set_Edit_Text(form.get(), 1, "12.4");
    form->Edit1->selectAll();
    Set_Edit_Text(form.get(), 1, "12.4");
    EXPECT_TRUE(form->Edit1->hasSelectedText());
    // A reading that differs does replace the text, and the selection goes with it; this shows
    // that the check above did not pass merely because updates are ignored.
    Set_Edit_Text(form.get(), 1, "12.5");
    EXPECT_EQ(form->Edit1->text(), "12.5");
    EXPECT_FALSE(form->Edit1->hasSelectedText());
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white; the three weights add up
// to 1.
double Luminance(QRgb rgb)
{
    // Undoes the sRGB curve for one channel of 0 to 255. Dark values take the straight part: 10
    // gives v = 0.039 and about 0.003, while 11 gives v = 0.043 and already takes the power.
    const auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The order of the colours does not matter, as the lighter goes on top. Equal colours give 1,
// black and white give 1.05 / 0.05 = 21.
double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lowest contrast, pixel for pixel, between the two looks along a band
// of the given depth inside the edge.
double Least_Band_Contrast(const QImage &a, const QImage &b, int depth)
{
    // Above the highest possible contrast of 21, so the first pixel in the band replaces it. With
    // no pixel in the band, 100 is what comes back.
    double least = 100;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Distance to the nearest edge, 0 on the outermost pixels. In a 10 by 10 image with
            // depth 2, pixel (1, 5) has 1 and counts, (2, 5) has 2 and does not. Both images must
            // be the same size, since b is read at a's coordinates.
            const int inside = std::min({x, y, a.width() - 1 - x, a.height() - 1 - y});
            if (inside < depth)
                least = std::min(least, Contrast(a.pixel(x, y), b.pixel(x, y)));
        }
    return least;
}

class Focus_Outline : public Access, public ::testing::WithParamInterface<const char *> {};

// The control's place in the window as drawn, focused and not: its edge
// changes by at least 3:1 over two pixels, and nothing moves.
TEST_P(Focus_Outline, TwoPixelsAtThreeToOne)
{
    auto *control = form->findChild<QWidget *>(GetParam());
    const QRect place(control->mapTo(form.get(), QPoint(0, 0)), control->size());
    form->activateWindow();
    // Focus is first parked on a button that is not among the parameters, so the first picture
    // shows the control without its outline.
    form->BitBtn3->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage away = form->grab(place).toImage();
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Without focus both pictures would look alike, and the contrast check would fail for a
    // misleading reason.
    ASSERT_TRUE(control->hasFocus());
    const QImage focused = form->grab(place).toImage();
    EXPECT_GE(Least_Band_Contrast(away, focused, FOCUS_RING_WIDTH), 3.0);
    // The band above is as deep as this constant, so with a width of 1 it would measure a single
    // pixel row; this holds the two pixels themselves.
    EXPECT_GE(FOCUS_RING_WIDTH, 2);
    EXPECT_EQ(QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size()), place);
}

INSTANTIATE_TEST_SUITE_P(Controls, Focus_Outline,
                         ::testing::Values("Edit1", "ComboBox2", "BitBtn1", "CheckBox1", "BitBtn10"));

// ---- the load preview, from the keyboard alone

const Device_Settings Wanted = {20, 3, 2, 0, 1, 4, 0, 0, 0, 0, 1, 0};

struct Preview : Access {
    void SetUp() override
    {
        // The base builds and shows the form that Connect then clicks on, so it has to run first.
        Access::SetUp();
        Connect();
        // Load Settings waits for the booster's settings.
        Put_Rx(Settings_Frame({15, 3, 2, 0, 1, 4, 0, 0, 0, 1, 1, 1}));
        // Lets the form take in the frame queued above. Its first, tenth and twelfth values differ
        // from Wanted, so the preview has changes to show.
        Tick();
        Settings_File file;
        file.settings = Wanted;
        file.saved = std::chrono::system_clock::now();
        std::string error;
        ASSERT_TRUE(Write_Settings_File(path.toStdString(), file, error)) << error;
    }

    // Loads the file and hands the preview to answer.
    void Load(const std::function<void(QWidget *)> &answer)
    {
        // Two dialogs are expected, the file dialog and then the preview. With_Dialogs fails the
        // test if either does not come, so an answer that never ran cannot pass unnoticed.
        With_Dialogs([&] { form->Load_Settings_Action->trigger(); }, {Choose_File(path), answer});
    }

    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it: members are initialized in the order of
    // declaration.
    const QString path = dir.filePath("booster.json");
};

TEST_F(Preview, TabLeavesTheTableForTheButtonsAndApplyIsNamed)
{
    QStringList reached;
    // Filled in while the dialog is up and checked after Load returns, when the dialog has been
    // answered.
    QString table_name, table_description, apply_text;
    Load([&](QWidget *dialog) {
        auto *table = dialog->findChild<QTableWidget *>();
        table_name = Name(table);
        table_description = Description(table);
        QPushButton *apply = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply);
        apply_text = apply->text();
        // Stops as soon as Apply has the focus and gives up after three presses. Three entries in
        // reached therefore fail the limit of two below, and a table that keeps Tab to itself
        // shows up by its class name.
        for (int k = 0; k < 3 && QApplication::focusWidget() != apply; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->metaObject()->className();
        }
        // Space presses whatever has the focus, so settings being applied afterwards shows that
        // Tab really ended on Apply.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    EXPECT_EQ(table_name, "Settings that will change");
    EXPECT_TRUE(table_description.startsWith("Settings from booster.json.")) << table_description.toStdString();
    EXPECT_EQ(apply_text, "&Apply");
    EXPECT_LE(reached.size(), 2) << reached.join(", ").toStdString();
    EXPECT_FALSE(reached.contains("QTableWidget")) << reached.join(", ").toStdString();
    EXPECT_TRUE(form->Applying_Settings());
}

TEST_F(Preview, EnterInTheTableApplies)
{
    Load([](QWidget *dialog) {
        auto *table = dialog->findChild<QTableWidget *>();
        table->setFocus();
        QTest::keyClick(table, Qt::Key_Return);
    });
    EXPECT_TRUE(form->Applying_Settings());
}

TEST_F(Preview, EscCancels)
{
    Load([](QWidget *dialog) { QTest::keyClick(dialog->findChild<QTableWidget *>(), Qt::Key_Escape); });
    EXPECT_FALSE(form->Applying_Settings());
}

// The key goes to the table, not the button: the mnemonic in "&Apply" has to work from where the
// user is reading.
TEST_F(Preview, AltAApplies)
{
    Load([](QWidget *dialog) { QTest::keyClick(dialog->findChild<QTableWidget *>(), Qt::Key_A, Qt::AltModifier); });
    EXPECT_TRUE(form->Applying_Settings());
}

// ---- the trend window

class Trend_Access : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 121 samples, half a second apart. The input voltage climbs evenly from 12.0 to 13.0,
        // being 12.5 at 30000 ms, so a value read at the wrong time can be told apart; the other
        // two stay constant.
        for (int64_t ms = 0; ms <= 60000; ms += 500)
            store.Add({ms, 12.0f + static_cast<float>(ms) / 60000.0f, 13.5f, 2.0f});
        window = std::make_unique<Trend_Window>(store, nullptr);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Span_Box->setCurrentIndex(0); // the last minute
        window->Redraw();
    }

    // Declared before the window built on it, and so destroyed after it.
    Trend_Store store;
    std::unique_ptr<Trend_Window> window;
};

TEST_F(Trend_Access, ChartIsNamedAndDescribedBySpanAndLatestValues)
{
    EXPECT_EQ(Name(window->Chart_View), "Trend chart");
    const QString description = Description(window->Chart_View);
    EXPECT_TRUE(description.startsWith("Last 1 min. Latest ")) << description.toStdString();
    // The values of the last sample: 12.0 + 60000 / 60000 = 13.0 for the input, and the two
    // constants.
    EXPECT_TRUE(description.contains("Input 13.0 V   Output 13.5 V   Current 2.0 A")) << description.toStdString();
    EXPECT_EQ(window->Chart_View->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
}

TEST_F(Trend_Access, LeftAndRightMoveATimeCursorThatTheDescriptionReads)
{
    window->Chart_View->setFocus();
    // With no cursor yet, the first press puts it on the newest sample; the second is the first to
    // step back.
    QTest::keyClick(window->Chart_View, Qt::Key_Left);
    EXPECT_EQ(window->Cursor_Ms(), 60000);
    QTest::keyClick(window->Chart_View, Qt::Key_Left);
    EXPECT_EQ(window->Cursor_Ms(), 59000); // a sixtieth of the span back
    QTest::keyClick(window->Chart_View, Qt::Key_Left);
    EXPECT_EQ(window->Cursor_Ms(), 58000);
    QTest::keyClick(window->Chart_View, Qt::Key_Right);
    EXPECT_EQ(window->Cursor_Ms(), 59000);
    const QString description = Description(window->Chart_View);
    EXPECT_TRUE(description.startsWith("Last 1 min. Cursor at ")) << description.toStdString();
    EXPECT_TRUE(description.endsWith(window->Values_At(59000))) << description.toStdString();
    EXPECT_EQ(window->Pointer_Label->text(), window->Values_At(59000));
    // From 59000, five steps of 1000 would reach 64000; the cursor has to stop at the newest
    // sample.
    for (int k = 0; k < 5; ++k)
        QTest::keyClick(window->Chart_View, Qt::Key_Right);
    EXPECT_EQ(window->Cursor_Ms(), 60000);
}

// The name must stay "Pause" while the pressed state tells whether it is on. If both changed, a
// reader would hear a contradiction such as "Resume, pressed".
TEST_F(Trend_Access, PauseIsAToggleButtonWithAFixedName)
{
    QAccessibleInterface *pause = Accessible(window->Pause_Button);
    EXPECT_EQ(pause->role(), QAccessible::Button);
    EXPECT_TRUE(pause->state().checkable);
    EXPECT_FALSE(pause->state().pressed);
    window->Pause_Button->click();
    EXPECT_TRUE(window->Paused());
    EXPECT_EQ(pause->text(QAccessible::Name), "Pause");
    EXPECT_TRUE(pause->state().pressed);
    EXPECT_TRUE(pause->state().checked);
    // Toggled back through the accessible action, the way assistive technology does it without
    // mouse or keyboard.
    pause->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(window->Paused());
    EXPECT_FALSE(pause->state().pressed);
}

TEST_F(Trend_Access, EscHidesTheWindow)
{
    // The key is sent to the chart, so Esc has to reach the window from the child that holds the
    // focus.
    window->Chart_View->setFocus();
    QTest::keyClick(window->Chart_View, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
