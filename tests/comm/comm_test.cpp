// Opening and closing the channel on a pseudo-terminal.
#include "tests/comm/channel_fixture.h"

#include "Comm_Port/workers.h"
#include "tests/support/child_process.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

// Looks for indices at zero, not just head equal to tail: a ring that was used and read dry is
// empty too, but only a reset one starts again at 0.
void Expect_Rings_Empty_At_Zero()
{
    EXPECT_EQ(Channel.rx_head.load(), 0);
    EXPECT_EQ(Channel.rx_tail.load(), 0);
    EXPECT_EQ(Channel.tx_head.load(), 0);
    EXPECT_EQ(Channel.tx_tail.load(), 0);
    EXPECT_EQ(Rx_Get_Byte(), 0);
}

// ---- failed opens ----------------------------------------------------------

enum class Obstacle { NONE, MISSING_DEVICE, LOCKED_BY_ANOTHER, FIFO, PLAIN_FILE };

// One way an open can fail. The label is both the printed value and the test name's suffix, so it
// has to be unique and free of spaces; GoogleTest finds PrintTo through the type and would
// otherwise dump the raw bytes of the struct.
struct Failed_Open {
    const char *label;
    const char *port;
    Obstacle obstacle;
    Port_Error_Kind kind;
    friend void PrintTo(const Failed_Open &c, std::ostream *os) { *os << c.label; }
};

// Channel_Test already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Comm_Open_Fails : public Channel_Test, public testing::WithParamInterface<Failed_Open> {};

TEST_P(Comm_Open_Fails, LeavesNothingOpenRingsEmptyAndSaysWhy)
{
    const Failed_Open &c = GetParam();
    // Stays the slave path for the locked case, where the error must name the real terminal; the
    // other obstacles replace it together with DORIRIVI_COM3. The variable needs no restoring
    // here, as the destructor of pty_ unsets it.
    std::string device = pty_.Slave_Path();
    int other = -1;
    if (c.obstacle == Obstacle::MISSING_DEVICE) {
        device = "/dev/doririvi-no-such-port";
        ::setenv("DORIRIVI_COM3", device.c_str(), 1);
    } else if (c.obstacle == Obstacle::LOCKED_BY_ANOTHER) {
        // A flock lock belongs to the open file description, so this separate open conflicts with
        // the one made by Comm_Open even though both are in the same process.
        other = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    } else if (c.obstacle == Obstacle::FIFO || c.obstacle == Obstacle::PLAIN_FILE) {
        // The process id keeps test processes running side by side off each other's file, and the
        // unlink that follows clears a leftover of the same name, on which mkfifo would fail.
        device = testing::TempDir() + "doririvi-not-a-port-" + std::to_string(::getpid());
        ::unlink(device.c_str());
        if (c.obstacle == Obstacle::FIFO)
            ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
        else
            ASSERT_EQ(::close(::open(device.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
        ::setenv("DORIRIVI_COM3", device.c_str(), 1);
    }
    // Puts bytes in both rings first. Without them the indices would be 0 anyway, and the check
    // after the failed open would prove nothing about the reset.
    Queue({1, 2, 3});
    const uint8_t stale[] = {4, 5};
    Rx_Put_Bytes(stale, 2);

    testing::internal::CaptureStderr();
    EXPECT_EQ(Comm_Open(c.port), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the channel prints nothing";

    const Port_Error &error = Comm_Last_Error();
    EXPECT_EQ(error.kind, c.kind) << error.text;
    EXPECT_STRNE(error.text, "");
    // With no obstacle the port name itself leads to no device, so there is no path to compare.
    if (c.obstacle != Obstacle::NONE) {
        EXPECT_EQ(std::string(error.device), device);
    }
    EXPECT_EQ(Channel.rx_running.load(), 0);
    EXPECT_EQ(Channel.tx_running.load(), 0);
    EXPECT_EQ(Channel.port, SERIAL_INVALID);
    Expect_Rings_Empty_At_Zero();
    EXPECT_EQ(Comm_Drain(100), 0);
    // Has to go before TearDown counts descriptors, or this one would be reported as left open by
    // the channel. The checks above are EXPECTs, which carry on after a failure, so the clean-up
    // is still reached.
    if (other >= 0)
        ::close(other);
    if (c.obstacle == Obstacle::FIFO || c.obstacle == Obstacle::PLAIN_FILE)
        ::unlink(device.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Comm_Open_Fails,
    testing::Values(
        Failed_Open{"None", "NONE", Obstacle::NONE, Port_Error_Kind::NO_PORT},
        Failed_Open{"UnknownName", "COM10", Obstacle::NONE, Port_Error_Kind::NO_PORT},
        Failed_Open{"MissingDevice", "COM3", Obstacle::MISSING_DEVICE, Port_Error_Kind::NOT_FOUND},
        Failed_Open{"LockedByAnotherDescriptor", "COM3", Obstacle::LOCKED_BY_ANOTHER, Port_Error_Kind::BUSY},
        Failed_Open{"Fifo", "COM3", Obstacle::FIFO, Port_Error_Kind::NOT_A_TERMINAL},
        Failed_Open{"PlainFile", "COM3", Obstacle::PLAIN_FILE, Port_Error_Kind::NOT_A_TERMINAL}),
    [](const testing::TestParamInfo<Failed_Open> &info) { return std::string(info.param.label); });

// ---- a good open -----------------------------------------------------------

using Comm_Open_Test = Channel_Test;

// Terminal settings belong to the terminal, not to a descriptor. What is set through the fixture's
// slave descriptor is therefore what Comm_Open finds, and what it changes can be read back the
// same way.
TEST_F(Comm_Open_Test, SetsLine19200_8N1RawAndKeepsHardwareFlowControl)
{
    // A port left cooked, at another speed, with parity and RTS/CTS.
    termios before;
    ASSERT_EQ(::tcgetattr(pty_.Slave(), &before), 0);
    before.c_iflag |= ICRNL | INLCR | IXON | IXOFF;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    // CSIZE is a field of several bits, so it is cleared before CS7 goes in; or-ing CS7 into CS8
    // would leave CS8.
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS | HUPCL;
    ::cfsetispeed(&before, B9600);
    ::cfsetospeed(&before, B9600);
    ASSERT_EQ(::tcsetattr(pty_.Slave(), TCSANOW, &before), 0);

    ASSERT_EQ(Comm_Open("COM3"), 1);

    EXPECT_EQ(Channel.rx_running.load(), 1);
    EXPECT_EQ(Channel.tx_running.load(), 1);
    Expect_Rings_Empty_At_Zero();
    termios line;
    ASSERT_EQ(::tcgetattr(pty_.Slave(), &line), 0);
    EXPECT_EQ(::cfgetispeed(&line), B19200);
    EXPECT_EQ(::cfgetospeed(&line), B19200);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_TRUE(line.c_cflag & CREAD);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // Both flags were set beforehand and must survive: the open sets speed and format but leaves
    // flow control and hang-up on close as it found them.
    EXPECT_EQ(line.c_cflag & (CRTSCTS | HUPCL), static_cast<tcflag_t>(CRTSCTS | HUPCL));
}

TEST_F(Comm_Open_Test, DiscardsWhatWasQueuedBeforeIt)
{
    Queue({'A', 'B', 'C'});
    ASSERT_EQ(Comm_Open("COM3"), 1);
    // A pass takes the full 300 ms, since only silence for that long shows that none of the three
    // bytes was sent.
    EXPECT_TRUE(pty_.Receive(1, 300).empty());
}

// A worker that cannot start fails the open with nothing left behind.
class Comm_Open_Worker_Fails : public Channel_Test, public testing::WithParamInterface<int> {
protected:
    // How many starts still succeed before one fails. It is static because Start_Worker is a plain
    // function pointer and can carry no state of its own.
    static inline int starts_left = 0;
    static std::thread Failing_Start(void (*body)())
    {
        // Tests the old value, then counts down: from 0 the first start throws; from 1 the first
        // start sees 1 and runs, and the second sees 0 and throws.
        if (starts_left-- == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(body);
    }
    // Puts the real starter back even when a test body stopped early, so later tests do not
    // inherit the failing one.
    void TearDown() override
    {
        Start_Worker = saved_;
        Channel_Test::TearDown();
    }
    std::thread (*saved_)(void (*)()) = Start_Worker;
};

TEST_P(Comm_Open_Worker_Fails, ClosesEverythingAndStopsTheOtherWorker)
{
    // A first thread makes ThreadSanitizer start a helper thread of its own;
    // have that happen before the count.
    std::thread([] {}).join();
    // The count includes the directory's "." and ".." entries, so only its comparison with a later
    // count means anything.
    const int threads_before = Running_Threads();
    starts_left = GetParam();
    Start_Worker = Failing_Start;
    EXPECT_EQ(Comm_Open("COM3"), 0);
    EXPECT_EQ(Channel.rx_running.load(), 0);
    EXPECT_EQ(Channel.tx_running.load(), 0);
    EXPECT_EQ(Channel.port, SERIAL_INVALID);
    // Holds only if a worker that did start has ended by the time Comm_Open returns. With
    // parameter 1 that is the first worker, stopped because the second could not start.
    EXPECT_EQ(Running_Threads(), threads_before);
    // The port was released: it opens again.
    Start_Worker = saved_;
    EXPECT_EQ(Comm_Open("COM3"), 1);
}

// The names hold as long as Comm_Open starts the transmit worker before the receive worker; if
// that order changes, swap them.
INSTANTIATE_TEST_SUITE_P(Cases, Comm_Open_Worker_Fails, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param == 0 ? std::string("TransmitWorker") : std::string("ReceiveWorker");
                         });

// ---- closing ---------------------------------------------------------------

enum class Close_Moment { RECEIVE_WAITING, FAR_END_HUNG_UP, WRITE_HELD };
void PrintTo(Close_Moment m, std::ostream *os)
{
    *os << (m == Close_Moment::RECEIVE_WAITING ? "receive waiting" : m == Close_Moment::FAR_END_HUNG_UP ? "hung up" : "write held");
}

class Comm_Close_Test : public Channel_Test, public testing::WithParamInterface<Close_Moment> {};

// Each case brings the workers into a different state and gives them time to get there, then
// closes twice. The first close may take up to CLOSE_LIMIT_S, the second has no worker to wait
// for.
TEST_P(Comm_Close_Test, ReturnsPromptlyAndASecondCallDoesNothing)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    switch (GetParam()) {
    case Close_Moment::RECEIVE_WAITING:
        ::usleep(50 * 1000);
        break;
    case Close_Moment::FAR_END_HUNG_UP:
        pty_.Hang_Up();
        ::usleep(600 * 1000);
        break;
    case Close_Moment::WRITE_HELD:
        pty_.Hold_Output(true);
        Queue(Byte_Run(100));
        ::usleep(100 * 1000); // the worker is retrying its first chunk
        break;
    }
    EXPECT_LT(Seconds_Of(Comm_Close), CLOSE_LIMIT_S);
    EXPECT_EQ(Channel.port, SERIAL_INVALID);
    // Counted after the first close, so that the comparison shows the second one alone: closing an
    // old descriptor number again could hit a file that has since been given that number.
    const int fds = Open_Descriptors();
    EXPECT_LT(Seconds_Of(Comm_Close), 0.1);
    EXPECT_EQ(Open_Descriptors(), fds);
}

INSTANTIATE_TEST_SUITE_P(Cases, Comm_Close_Test,
                         testing::Values(Close_Moment::RECEIVE_WAITING, Close_Moment::FAR_END_HUNG_UP,
                                         Close_Moment::WRITE_HELD),
                         [](const testing::TestParamInfo<Close_Moment> &info) {
                             switch (info.param) {
                             case Close_Moment::RECEIVE_WAITING: return std::string("WhileReceiveWaits");
                             case Close_Moment::FAR_END_HUNG_UP: return std::string("AfterFarEndHungUp");
                             case Close_Moment::WRITE_HELD: return std::string("WhileWriteHeld");
                             }
                             return std::string();
                         });

using Comm_Lifecycle_Test = Channel_Test;

TEST_F(Comm_Lifecycle_Test, BytesReceivedBeforeCloseAreHandedOutAfterIt)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Send({0xFD, 0x00, 0x42, 0xFE});
    // Without this wait the close could stop the receive worker before it had read all four bytes.
    // The 0x00 among them must come out like any other byte, as Rx_Get_Byte returns whether there
    // was one, not its value.
    ASSERT_TRUE(Wait_Until([] { return Channel.rx_head.load() == 4; }));
    Comm_Close();
    EXPECT_EQ(Take_All_Rx(), (std::vector<uint8_t>{0xFD, 0x00, 0x42, 0xFE}));
}

// A reader the hook wakes finds the bytes already in Rx_Ring.
TEST_F(Comm_Lifecycle_Test, ArrivalHookRunsOnceTheBytesAreInTheRing)
{
    static std::atomic<int32_t> head_seen{-1};
    // The initialiser of a static runs once per process, so a repeated run of the test needs this
    // reset.
    head_seen = -1;
    Comm_On_Arrival([](void *seen) { static_cast<std::atomic<int32_t> *>(seen)->store(Channel.rx_head.load()); },
                    &head_seen);
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Send({0xFD, 0x00, 0x42, 0xFE});
    // The four bytes may arrive in several reads, with the hook seeing a smaller head first; the
    // wait goes on until it has seen 4.
    EXPECT_TRUE(Wait_Until([] { return head_seen.load() == 4; })) << head_seen.load();
    // Closing first stops the receive worker, so the hook is not taken away while a worker may be
    // calling it.
    Comm_Close();
    Comm_On_Arrival(nullptr, nullptr);
}

// A reader asleep between two looks hears of a hang-up too, and once.
TEST_F(Comm_Lifecycle_Test, ArrivalHookRunsOnceAtAHangUp)
{
    static std::atomic<int> told{0};
    told = 0;
    Comm_On_Arrival([](void *) { ++told; }, nullptr);
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Hang_Up();
    EXPECT_TRUE(Wait_Until([] { return told.load() > 0; }));
    // Checked as soon as the hook has run, so the flag has to be set before the hook is called; a
    // woken reader can then tell a hang-up from new bytes.
    EXPECT_TRUE(Channel.hung_up.load());
    ::usleep(1200 * 1000); // two of the receive worker's passes after it
    EXPECT_EQ(told.load(), 1);
    Comm_Close();
    Comm_On_Arrival(nullptr, nullptr);
}

TEST_F(Comm_Lifecycle_Test, ReopenDeliversNothingOfTheEarlierConnection)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    pty_.Send({1, 2, 3});
    ASSERT_TRUE(Wait_Until([] { return Channel.rx_head.load() == 3; }));
    pty_.Hold_Output(true);
    Queue(Byte_Run(100, 10));  // 64 stuck in Tx_Chunk, all 100 still queued
    ::usleep(100 * 1000);
    Comm_Close();
    Queue({0x55});  // queued while closed: stays until the next open
    // 100 held bytes plus this one: closing resets no index, that is left to the next open.
    EXPECT_EQ(Channel.tx_head.load(), 101);
    // Released before the reopen, so that old bytes, if any were still queued, could really reach
    // the master and be noticed.
    pty_.Hold_Output(false);

    ASSERT_EQ(Comm_Open("COM3"), 1);
    EXPECT_EQ(Rx_Get_Byte(), 0);
    EXPECT_TRUE(pty_.Receive(1, 300).empty());

    // The fresh channel works both ways.
    pty_.Send({9});
    // A head of 1 also shows that the index began again at 0; carried on from the three earlier
    // bytes it would be 4.
    ASSERT_TRUE(Wait_Until([] { return Channel.rx_head.load() == 1; }));
    EXPECT_EQ(Take_All_Rx(), std::vector<uint8_t>{9});
    Queue({7});
    EXPECT_EQ(pty_.Receive(1), std::vector<uint8_t>{7});
}

// The transmit worker blocks while the ring is empty and the receive worker
// sits out its pass on a hung-up port: neither spins. A spinning worker burns
// a whole core, so the bound is loose on purpose.
enum class Idle_Kind { OPEN_AND_IDLE, FAR_END_HUNG_UP };
void PrintTo(Idle_Kind k, std::ostream *os) { *os << (k == Idle_Kind::OPEN_AND_IDLE ? "open and idle" : "hung up"); }

class Comm_Idle_Test : public Channel_Test, public testing::WithParamInterface<Idle_Kind> {};

TEST_P(Comm_Idle_Test, WorkersDoNotSpin)
{
    ASSERT_EQ(Comm_Open("COM3"), 1);
    if (GetParam() == Idle_Kind::FAR_END_HUNG_UP)
        pty_.Hang_Up();
    // Processor time of all threads together. The test thread sleeps through the second that
    // follows, so nearly all of the increase is the workers'; one spinning would add about 1 s
    // against a bound of about 0.3 s.
    const double cpu_before = Process_Cpu_Seconds();
    const double wall = Seconds_Of([] { ::usleep(1000 * 1000); });
    EXPECT_LT(Process_Cpu_Seconds() - cpu_before, 0.3 * wall);
}

INSTANTIATE_TEST_SUITE_P(Cases, Comm_Idle_Test, testing::Values(Idle_Kind::OPEN_AND_IDLE, Idle_Kind::FAR_END_HUNG_UP),
                         [](const testing::TestParamInfo<Idle_Kind> &info) {
                             return info.param == Idle_Kind::OPEN_AND_IDLE ? std::string("OpenAndIdle")
                                                                           : std::string("FarEndHungUp");
                         });

// ---- the channel's owner ---------------------------------------------------

// A process that leaves with the port open, workers running and a write held
// up, by exit or by returning from main, ends cleanly: the channel's
// destructor stops the workers (a joinable thread at exit would abort) and
// releases the port.
TEST(Channel_Owner, LeavingWithThePortOpenEndsCleanly)
{
    // Each round has its own pseudo-terminal and child process, because the channel's destructor
    // runs only when a process ends.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "write held" : "idle");
        Pty_Device pty;
        Child_Process child([&pty, held] {
            if (!Comm_Open("COM3"))
                ::_exit(3);
            if (held) {
                pty.Hold_Output(true);
                Queue(Byte_Run(200));
                ::usleep(50 * 1000);
            }
            return 0; // by exit
        });
        const int status = child.Wait();
        // Looked at before the status: a joinable thread destroyed at exit calls std::terminate,
        // which shows up as an abort signal and not as an exit status.
        ASSERT_EQ(child.End_Signal(), 0) << "ended by signal " << child.End_Signal();
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
