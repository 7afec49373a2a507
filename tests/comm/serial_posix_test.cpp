// The POSIX serial layer: port names and what a lost device looks like.
#include "tests/comm/pty_fixture.h"

#include "platform/serial_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Checks how a port name becomes a device path, then how an open port behaves before and after its
// far end hangs up. The name cases form a table: each row sets or clears the override variable,
// calls Serial_Device_Path and compares the result. The hang-up test runs on a pseudo-terminal and
// depends on its order, since the quiet-line results must be taken before Hang_Up and the GONE
// ones after it.
struct Name_Case {
    const char *label;
    const char *port;
    const char *env_com3;  // nullptr: DORIRIVI_COM3 unset
    const char *path;      // nullptr: the name must not map
    friend void PrintTo(const Name_Case &c, std::ostream *os) { *os << c.label; }
};

class Device_Path_Test : public testing::TestWithParam<Name_Case> {
protected:
    // The environment belongs to the whole process, so a value left here would redirect COM3 in
    // whichever test runs next.
    void TearDown() override { ::unsetenv("DORIRIVI_COM3"); }
};

TEST_P(Device_Path_Test, MapsComNamesOnly)
{
    const Name_Case &c = GetParam();
    if (c.env_com3 != nullptr)
        ::setenv("DORIRIVI_COM3", c.env_com3, 1);
    else
        ::unsetenv("DORIRIVI_COM3");
    // The size is part of the test: the by-id path of PathTooLongFails has 74 characters and
    // cannot fit in 64 bytes, so the call must return 0 rather than a cut path.
    char path[64] = "untouched";
    const int32_t ok = Serial_Device_Path(c.port, path, sizeof path);
    if (c.path == nullptr) {
        EXPECT_EQ(ok, 0);
    } else {
        ASSERT_EQ(ok, 1);
        EXPECT_STREQ(path, c.path);
    }
}

// COMn maps to ttyS(n-1) for the single digits 1 to 9, so COM9 gives ttyS8 while COM0 and COM10
// fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, Device_Path_Test,
    testing::Values(Name_Case{"Com1IsTtyS0", "COM1", nullptr, "/dev/ttyS0"},
                    Name_Case{"Com9IsTtyS8", "COM9", nullptr, "/dev/ttyS8"},
                    Name_Case{"EnvironmentWins", "COM3", "/dev/ttyUSB0", "/dev/ttyUSB0"},
                    Name_Case{"EmptyEnvironmentIgnored", "COM3", "", "/dev/ttyS2"},
                    Name_Case{"OtherPortsEnvironmentIgnored", "COM4", "/dev/ttyUSB0", "/dev/ttyS3"},
                    Name_Case{"PathTooLongFails", "COM3", "/dev/serial/by-id/usb-Some_Vendor_USB_Serial_Adapter_0123456789-if00-port0", nullptr},
                    Name_Case{"None", "NONE", nullptr, nullptr},
                    Name_Case{"Com0", "COM0", nullptr, nullptr},
                    Name_Case{"Com10", "COM10", nullptr, nullptr},
                    Name_Case{"LowerCase", "com1", nullptr, nullptr},
                    Name_Case{"NoDigit", "COM", nullptr, nullptr},
                    Name_Case{"Empty", "", nullptr, nullptr},
                    Name_Case{"DevicePathAsItIs", "/dev/ttyUSB0", nullptr, "/dev/ttyUSB0"},
                    Name_Case{"RelativeNameFails", "ttyUSB0", nullptr, nullptr}),
    [](const testing::TestParamInfo<Name_Case> &info) { return std::string(info.param.label); });

TEST(Serial_Posix_Test, AnEmptyPortWaitsAndAHungUpOneReadsAsGone)
{
    Pty_Device pty;
    Port_Error error;
    const Serial_Handle port = Serial_Open("COM3", error);
    ASSERT_NE(port, SERIAL_INVALID);
    const Serial_Handle wake = Wake_Create();
    ASSERT_NE(wake, SERIAL_INVALID);
    uint8_t buf[8];

    EXPECT_EQ(Serial_Read(port, buf, sizeof buf).status, Io_Status::WOULD_BLOCK);
    // Nothing has been sent and wake is not signalled yet, so running out of time is the only way
    // this wait can end.
    EXPECT_EQ(Serial_Wait(port, Wait_For::INPUT, wake, 20), Wait_Status::TIMEOUT);
    EXPECT_EQ(Serial_Output_Drained(port), 1);

    pty.Hang_Up();
    // Not "this call failed": retrying at once would fail again.
    EXPECT_EQ(Serial_Read(port, buf, sizeof buf).status, Io_Status::GONE);
    EXPECT_EQ(Serial_Write(port, buf, 1).status, Io_Status::GONE);
    EXPECT_EQ(Serial_Output_Drained(port), -1);

    Wake_Signal(wake);
    // The wake is signalled on a port already gone, and WOKEN must still be the answer. The
    // Wake_Wait after it shows that Serial_Wait leaves the signal standing.
    EXPECT_EQ(Serial_Wait(port, Wait_For::INPUT, wake, 1000), Wait_Status::WOKEN);
    EXPECT_EQ(Wake_Wait(wake, 1000), Wait_Status::WOKEN);

    Wake_Close(wake);
    Serial_Close(port);
}

}  // namespace
