// The channel over the Win32 backend, under wine, against a pseudo-terminal
// that the wrapper links into the prefix as COM3 with an echoing peer on its
// far end (pty_peer.cpp). Where wine is not Windows, the test says so.
#include "Comm_Port/channel.h"
#include "Comm_Port/comm.h"
#include "platform/serial_port.h"
#include "platform/serial_win32.h"
#include "tests/windows/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

using namespace std::chrono_literals;

bool Wait_Until(const std::function<bool()> &done, std::chrono::milliseconds limit = 15s)
{
    return ::Wait_Until(done, [] { std::this_thread::sleep_for(5ms); }, limit);
}

std::vector<uint8_t> Byte_Run(size_t count)
{
    // 0xFF is left out: FF 00 'H' is the peer's hang-up.
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i % 255);
    return bytes;
}

void Queue(const std::vector<uint8_t> &bytes)
{
    // Tx_Ring takes whole frames of up to 1023 bytes; queue in slices that fit.
    for (size_t at = 0; at < bytes.size(); at += 64) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(64, bytes.size() - at));
        ASSERT_TRUE(Wait_Until([&] { return Tx_Put_Bytes(bytes.data() + at, n) == 1; }));
    }
}

std::vector<uint8_t> Receive(size_t count)
{
    std::vector<uint8_t> got;
    Wait_Until([&] {
        while (got.size() < count && Rx_Get_Byte())
            got.push_back(Channel.last_byte);
        return got.size() >= count;
    });
    return got;
}

double Process_Cpu_Seconds()
{
    FILETIME created, ended, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto seconds = [](FILETIME t) {
        return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

class Win32_Channel : public ::testing::Test {
protected:
    void TearDown() override { Comm_Close(); }
};

TEST_F(Win32_Channel, BytesGoBothWaysInOrder)
{
    ASSERT_EQ(Comm_Open("COM3"), 1) << Comm_Last_Error().text;
    const std::vector<uint8_t> bytes = {0xFD, 0x00, 0x11, 0x13, 0x0D, 0x0A, 0xF0, 0xFE};
    Queue(bytes);
    EXPECT_EQ(Receive(bytes.size()), bytes);
}

TEST_F(Win32_Channel, BurstOf600BytesArrivesWhole)
{
    ASSERT_EQ(Comm_Open("COM3"), 1) << Comm_Last_Error().text;
    const std::vector<uint8_t> burst = Byte_Run(600);
    Queue(burst);
    EXPECT_EQ(Receive(burst.size()), burst);
    EXPECT_EQ(Channel.rx_dropped.load(), 0u);
}

TEST_F(Win32_Channel, DrainReturnsOnceTheBytesAreOut)
{
    ASSERT_EQ(Comm_Open("COM3"), 1) << Comm_Last_Error().text;
    Queue(Byte_Run(200));
    EXPECT_EQ(Comm_Drain(15000), 1);
    EXPECT_EQ(Receive(200).size(), 200u);
}

TEST_F(Win32_Channel, CloseWhileAReadWaitsEndsTheRead)
{
    ASSERT_EQ(Comm_Open("COM3"), 1) << Comm_Last_Error().text;
    // The receive worker now waits on a read in flight; the close must cancel
    // it rather than wait for a byte that never comes.
    ASSERT_TRUE(Wait_Until([] { return Channel.read_pending != 0; }));
    Comm_Close();
    EXPECT_FALSE(Channel.open);
    // And the port is free for the next open.
    ASSERT_EQ(Comm_Open("COM3"), 1) << Comm_Last_Error().text;
}

TEST_F(Win32_Channel, HangUpOfTheFarEndNeitherSpinsNorHoldsTheClose_ThenTheAdapterComesBack)
{
    ASSERT_EQ(Comm_Open("COM3"), 1) << Comm_Last_Error().text;
    Queue({0xFF, 0x00, 'H'});
    // The peer is gone for a second: the workers must rest, not spin.
    std::this_thread::sleep_for(200ms);
    const double before = Process_Cpu_Seconds();
    std::this_thread::sleep_for(600ms);
    EXPECT_LT(Process_Cpu_Seconds() - before, 0.3);
    Comm_Close();
    // The peer's new pseudo-terminal takes the same name, as a replugged
    // adapter would: a new open reaches it.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(Wait_Until([] { return Comm_Open("COM3") == 1; }));
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    Queue(bytes);
    EXPECT_EQ(Receive(bytes.size()), bytes);
}

// At the seam: once the far end is gone, waiting and reading say GONE, so
// the receive worker rests instead of asking again at once.
TEST(Win32_Serial, HangUpReadsAsGone)
{
    Port_Error error;
    const Serial_Handle port = Serial_Open("COM3", error);
    ASSERT_NE(port, SERIAL_INVALID) << error.text;
    ASSERT_EQ(Serial_Configure(port, error), 1) << error.text;
    const uint8_t hang_up[] = {0xFF, 0x00, 'H'};
    ASSERT_EQ(Serial_Write(port, hang_up, sizeof hang_up).status, Io_Status::DONE);
    std::string seen;
    Io_Status last = Io_Status::DONE;
    const bool gone = Wait_Until([&] {
        const Wait_Status w = Serial_Wait(port, Wait_For::INPUT, SERIAL_INVALID, 200);
        if (w == Wait_Status::GONE)
            return true;
        uint8_t byte[16];
        last = Serial_Read(port, byte, sizeof byte).status; // the echo of FF 00 comes first
        seen = std::to_string(static_cast<int>(w)) + "/" + std::to_string(static_cast<int>(last));
        return last == Io_Status::GONE;
    }, 5s);
    Serial_Close(port);
    EXPECT_TRUE(gone) << "last wait/read status: " << seen;
    std::this_thread::sleep_for(1500ms); // the peer's new pseudo-terminal
}

TEST_F(Win32_Channel, PortThatDoesNotExistIsNotFound)
{
    EXPECT_EQ(Comm_Open("COM199"), 0);
    EXPECT_EQ(Comm_Last_Error().kind, Port_Error_Kind::NOT_FOUND);
    EXPECT_EQ(Comm_Last_Error().system_code, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_STREQ(Comm_Last_Error().device, "\\\\.\\COM199");
}

// Wine 8 does not refuse a second open of a port with share mode 0 across
// processes, so "busy" is checked through the mapping rather than through a
// second program holding COM3.
struct Mapping_Case {
    const char *name;
    DWORD code;
    Port_Error_Kind kind;
};

class Win32_Error_Mapping : public ::testing::TestWithParam<Mapping_Case> {};

TEST_P(Win32_Error_Mapping, CodeBecomesKind)
{
    EXPECT_EQ(Port_Error_Kind_Of_System(GetParam().code), GetParam().kind);
    Port_Error error;
    Port_Error_Set_System(error, GetParam().kind, GetParam().code, "\\\\.\\COM7");
    EXPECT_EQ(error.system_code, GetParam().code);
    EXPECT_EQ(error.error_number, 0);
    EXPECT_EQ(std::string(error.text).rfind(Port_Error_Kind_Text(GetParam().kind), 0), 0u) << error.text;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Win32_Error_Mapping,
    ::testing::Values(Mapping_Case{"AccessDeniedIsBusy", ERROR_ACCESS_DENIED, Port_Error_Kind::BUSY},
                      Mapping_Case{"SharingViolationIsBusy", ERROR_SHARING_VIOLATION, Port_Error_Kind::BUSY},
                      Mapping_Case{"FileNotFound", ERROR_FILE_NOT_FOUND, Port_Error_Kind::NOT_FOUND},
                      Mapping_Case{"PathNotFound", ERROR_PATH_NOT_FOUND, Port_Error_Kind::NOT_FOUND},
                      Mapping_Case{"InvalidNameIsNoPort", ERROR_INVALID_NAME, Port_Error_Kind::NO_PORT},
                      Mapping_Case{"NotEnoughMemory", ERROR_NOT_ENOUGH_MEMORY, Port_Error_Kind::NO_RESOURCES},
                      Mapping_Case{"InvalidFunctionIsNotATerminal", ERROR_INVALID_FUNCTION,
                                   Port_Error_Kind::NOT_A_TERMINAL},
                      Mapping_Case{"AnythingElseIsOther", ERROR_CRC, Port_Error_Kind::OTHER}),
    [](const ::testing::TestParamInfo<Mapping_Case> &info) { return std::string(info.param.name); });

struct Path_Case {
    const char *name;
    const char *port;
    const char *path; // nullptr: no device
};

class Win32_Device_Path : public ::testing::TestWithParam<Path_Case> {};

TEST_P(Win32_Device_Path, NameBecomesDevicePath)
{
    char path[64] = {};
    const int32_t ok = Serial_Device_Path(GetParam().port, path, sizeof path);
    if (GetParam().path == nullptr) {
        EXPECT_EQ(ok, 0);
    } else {
        EXPECT_EQ(ok, 1);
        EXPECT_STREQ(path, GetParam().path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, Win32_Device_Path,
    ::testing::Values(Path_Case{"Com1", "COM1", "\\\\.\\COM1"}, Path_Case{"Com12", "COM12", "\\\\.\\COM12"},
                      Path_Case{"Com256", "COM256", "\\\\.\\COM256"},
                      Path_Case{"DeviceNamespace", "\\\\.\\COM7", "\\\\.\\COM7"}, Path_Case{"None", "NONE", nullptr},
                      Path_Case{"Com0", "COM0", nullptr}, Path_Case{"ComLetters", "COMX", nullptr},
                      Path_Case{"TrailingText", "COM3x", nullptr}, Path_Case{"Empty", "", nullptr}),
    [](const ::testing::TestParamInfo<Path_Case> &info) { return std::string(info.param.name); });

}  // namespace
