// Reconnect Automatically: a link the operator asked for is tried again on
// the same port while it is down, first after RECONNECT_FIRST_TICKS Ticks and
// twice as long after each failed try, until the operator presses
// Disconnect. The Ticks are driven by hand.
#include <QSettings>
#include <gtest/gtest.h>

#include "link/tick.h"
#include "tests/window/form_fixture.h"
#include "window/port_choice.h"

namespace {

class Reconnect : public Form_Fixture {
protected:
    void Lose_The_Link()
    {
        for (uint32_t k = 0; k <= WATCHDOG_TICKS && Link.connected; ++k)
            Tick();
        ASSERT_FALSE(Link.connected);
    }
    // Ticks until a try opens (or fails to open) the port; how many.
    int Ticks_To_Next_Open(int most)
    {
        const size_t opens = Fake_Port::opened.size();
        for (int k = 1; k <= most; ++k) {
            Tick();
            if (Fake_Port::opened.size() > opens)
                return k;
        }
        return -1;
    }
};

TEST_F(Reconnect, ALostLinkIsTriedAgainSoonerFirstUntilDisconnect)
{
    form->Set_Reconnect(true, false);
    Connect();
    Lose_The_Link();
    // The Ticks go on while a try waits, and the button stops the tries.
    form->Timer1->start();
    Tick();
    EXPECT_TRUE(form->Timer1->isActive());
    form->Timer1->stop();
    EXPECT_EQ(form->BitBtn1->text(), "Disconnect");

    Fake_Port::open_succeeds = false;
    // RECONNECT_FIRST_TICKS after the loss, one of them the Tick above.
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), RECONNECT_FIRST_TICKS - 1);
    EXPECT_EQ(form->Label21->text().left(17), "Failed to Connect");
    EXPECT_EQ(form->BitBtn1->text(), "Disconnect") << "still trying";
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), 2 * RECONNECT_FIRST_TICKS) << "a failed try is tried again";

    Fake_Port::open_succeeds = true;
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), 4 * RECONNECT_FIRST_TICKS);
    EXPECT_TRUE(Link.connected);
    EXPECT_EQ(Fake_Port::opened.back(), Fake_Port::opened.front()) << "the same port";
    EXPECT_EQ(form->Reconnect_Ticks_Left(), -1);

    // Lost again; Disconnect while the try waits ends the tries.
    Lose_The_Link();
    Tick();
    ASSERT_GT(form->Reconnect_Ticks_Left(), 0);
    form->BitBtn1Click();
    EXPECT_EQ(form->BitBtn1->text(), "Connect");
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), -1);
    EXPECT_EQ(form->Reconnect_Ticks_Left(), -1);
}

struct Stay_Down_Case {
    const char *name;
    bool reconnect;
    bool disconnect; // the operator presses Disconnect, else the link is lost
    friend void PrintTo(const Stay_Down_Case &c, std::ostream *os) { *os << c.name; }
};

class Reconnect_Stays_Down : public Reconnect, public ::testing::WithParamInterface<Stay_Down_Case> {};

TEST_P(Reconnect_Stays_Down, NoTryIsMade)
{
    form->Set_Reconnect(GetParam().reconnect, false);
    Connect();
    if (GetParam().disconnect) {
        form->BitBtn1Click();
        for (uint32_t k = 0; k <= PACE_EXIT_TICKS + PACE_POLL_TICKS && Link.connected; ++k)
            Tick();
        ASSERT_FALSE(Link.connected);
    } else {
        Lose_The_Link();
    }
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), -1);
    EXPECT_EQ(form->BitBtn1->text(), "Connect");
    // Turned on later, it does not bring back a link the operator let go.
    form->Set_Reconnect(true, false);
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), -1);
}

const Stay_Down_Case Stay_Down_Cases[] = {
    {"lost_with_reconnect_off", false, false},
    {"disconnect_pressed", true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, Reconnect_Stays_Down, ::testing::ValuesIn(Stay_Down_Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A Connect that fails at once is tried again too: the booster may not be
// on yet when an unattended recording starts.
TEST_F(Reconnect, AFirstConnectThatFailsIsTriedAgain)
{
    form->Set_Reconnect(true, false);
    Fake_Port::open_succeeds = false;
    form->BitBtn1Click();
    form->Timer1->stop();
    EXPECT_EQ(Ticks_To_Next_Open(3), 1);
    Fake_Port::open_succeeds = true;
    EXPECT_EQ(Ticks_To_Next_Open(3 * RECONNECT_TICKS), RECONNECT_FIRST_TICKS);
    EXPECT_TRUE(Link.connected);
}

// The menu item is remembered for the next start; --reconnect is not.
TEST_F(Reconnect, TheMenuItemIsRememberedTheOptionIsNot)
{
    Remember_Reconnect(false);
    form->Set_Reconnect(true, false);
    EXPECT_TRUE(form->Reconnect_Action->isChecked());
    EXPECT_FALSE(Remembered_Reconnect());
    form->Reconnect_Action->trigger();
    EXPECT_FALSE(form->Reconnect_Action->isChecked());
    form->Reconnect_Action->trigger();
    EXPECT_TRUE(Remembered_Reconnect());
    EXPECT_TRUE(TForm1().Reconnect_Action->isChecked()) << "a new window starts with it on";
    Remember_Reconnect(false);
    EXPECT_FALSE(TForm1().Reconnect_Action->isChecked());
}

} // namespace
