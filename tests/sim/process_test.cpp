// The doririvi-sim process on its pseudo-terminal, driven like the program
// drives a port.
#include "link/protocol.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Generous on purpose: a wait that succeeds returns at once, so only a failing test pays the full
// 3 seconds.
constexpr int WAIT_MS = 3000; // bound on every wait; answers come in far less

// Never negative, since poll takes a negative timeout as "wait forever". The cast rounds down, so
// with 0.7 ms left the answer is already 0 and a wait may end up to a millisecond early.
int Ms_Left(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Builds a whole request: start byte, two zero bytes, payload, end byte. A payload byte that
// equals one of the three framing bytes goes out as the escape byte followed by its low four bits,
// so a value ending in hex digit E is sent as 0x0E. Start and end bytes therefore mark nothing but
// the frame's own edges.
Bytes Request(Bytes payload)
{
    Bytes f{FRAME_START, 0, 0};
    for (uint8_t b : payload) {
        if (b == FRAME_START || b == FRAME_END || b == FRAME_ESCAPE) {
            f.push_back(FRAME_ESCAPE);
            f.push_back(b & 0x0F);
        } else {
            f.push_back(b);
        }
    }
    f.push_back(FRAME_END);
    return f;
}

// Returns void because ASSERT_GT needs it to. A failed assertion leaves only this function: the
// calling test goes on, and then usually fails at its next read.
void Write_All(int fd, const Bytes &bytes)
{
    // The line is opened non-blocking, so a write may take only part of the data. With 3000 bytes
    // to send and 1000 taken, done becomes 1000 and the next write starts there.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EAGAIN) {
            // A full line gives EAGAIN, which is no failure here: wait for room, then try the same
            // bytes again.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, WAIT_MS);
            continue;
        }
        ASSERT_GT(n, 0) << std::strerror(errno);
        done += static_cast<size_t>(n);
    }
}

// Reads until count bytes have come or the wait runs out.
Bytes Read_Bytes(int fd, size_t count, int timeout_ms = WAIT_MS)
{
    Bytes got;
    // One deadline for the whole call; bytes that trickle in don't extend it.
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        // A hangup with nothing left to read sets POLLHUP without POLLIN and ends the loop early,
        // so a short result means either a timeout or a closed line.
        if (::poll(&p, 1, Ms_Left(end)) <= 0 || !(p.revents & POLLIN))
            break;
        uint8_t buf[256];
        // Asks for no more than is still missing, so whatever follows stays in the line for the
        // next reader. With count 15 and 9 bytes in hand, at most 6 are read.
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

// The next response: from its start byte to the first end byte after it.
// Bytes before the start are returned in skipped.
Bytes Read_Frame(int fd, Bytes *skipped = nullptr)
{
    // Taken one byte at a time so that nothing behind the end byte is consumed. The wait starts
    // anew for each byte, so a slowly paced answer isn't cut off. Escapes are left as they came.
    Bytes frame;
    while (true) {
        Bytes b = Read_Bytes(fd, 1);
        // A frame that stops halfway is given up: the caller gets an empty result, not the part
        // that had come.
        if (b.empty())
            return {};
        if (frame.empty() && b[0] != FRAME_START) {
            if (skipped)
                skipped->push_back(b[0]);
            continue;
        }
        frame.push_back(b[0]);
        if (b[0] == FRAME_END)
            return frame;
    }
}

// A byte that does arrive is consumed, so after a false result the line can no longer be read from
// the start of a frame. Silence costs the full time.
bool Quiet_For(int fd, int ms)
{
    return Read_Bytes(fd, 1, ms).empty();
}

// Runs the simulator as a child with both output streams on pipes and holds the test's end of its
// line. Open_Line comes first in nearly every test, because the simulator prints the path of its
// line as its first output line. Wait_Stderr then serves to synchronise with it, since its log
// tells when a request has been dealt with.
class Sim_Process {
public:
    // ignored: signals the simulator starts with ignored, as under nohup
    // or in a background job.
    explicit Sim_Process(std::vector<std::string> args, const std::vector<int> &ignored = {})
        : child(Command(std::move(args)), Child_Stream::Pipe(), Child_Stream::Pipe(), Setup(ignored)),
          pid(child.Pid())
    {
    }

    ~Sim_Process()
    {
        // A test that closed the line itself has set line_fd to -1, so it isn't closed twice. The
        // kill has no effect on a process that a test has already stopped and reaped.
        if (line_fd >= 0)
            ::close(line_fd);
        Stop(SIGKILL);
    }

    // The first line of standard output, read within the bound.
    std::string First_Line() { return child.First_Line(std::chrono::milliseconds(WAIT_MS)); }

    // Opens the pty the way the program does.
    int Open_Line()
    {
        // Consumes that line from standard output, so calling this twice would wait for a second
        // line. A test that reconnects opens path again by itself.
        path = First_Line();
        // If no line came, path is empty and open gives -1, which the callers assert on. O_NOCTTY
        // keeps the line from becoming the test's controlling terminal, and O_CLOEXEC keeps it out
        // of other children, which would otherwise hold it open after the test closes it.
        line_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return line_fd;
    }

    // Waits for text on standard error after what earlier waits found.
    bool Wait_Stderr(const std::string &text, int timeout_ms = WAIT_MS)
    {
        auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            // Looks at what has been collected before reading more, so a message that came with an
            // earlier one is found at once. As err_text only grows, a text split over two reads is
            // found too.
            size_t at = err_text.find(text, err_seen);
            if (at != std::string::npos) {
                // Moves past the match, so each message can satisfy one wait only. A match of "tx
                // " at offset 10 makes the next search start at 13. Waits must therefore come in
                // the order in which the simulator logs.
                err_seen = at + text.size();
                return true;
            }
            // False when the time is up or when standard error has ended.
            if (!child.Read(nullptr, &err_text, std::chrono::milliseconds(Ms_Left(end))))
                return false;
        }
    }

    // Meant for a process that ends by itself; the text is complete only once it has closed
    // standard output.
    std::string All_Stdout()
    {
        std::string text;
        // At the end of the stream Read closes the pipe and still returns true; the next call has
        // nothing to watch and returns false at once, without the wait.
        while (child.Read(&text, nullptr, std::chrono::milliseconds(WAIT_MS))) {
        }
        return text;
    }

    // Exit status after the process ends by itself within the bound; -1 if not.
    int Wait_Exit(int timeout_ms = WAIT_MS) { return child.Wait(std::chrono::milliseconds(timeout_ms)); }

    // Gives the exit status, 128 plus the signal's number if the signal killed the process, or -1
    // if it is still running. A result of 0 after SIGTERM thus shows that the simulator caught the
    // signal and left in order.
    int Stop(int sig) { return child.Stop(sig, std::chrono::milliseconds(WAIT_MS)); }

private:
    // Static, like Setup, because both are called while the members are still being built. The
    // program goes first since Child_Process executes args[0] when the setup names no other
    // program.
    static std::vector<std::string> Command(std::vector<std::string> args)
    {
        args.insert(args.begin(), SIM_PROGRAM);
        return args;
    }

    static Child_Setup Setup(const std::vector<int> &ignored)
    {
        Child_Setup setup;
        setup.ignored = ignored;
        return setup;
    }

    // Must stay declared above pid: members are built in the order of declaration, and pid is
    // taken from child.
    Child_Process child;

public:
    const pid_t pid;
    std::string path;
    // -1 when there is none. Whoever closes it must set it back, or the destructor would close
    // that number again, which may by then belong to another file.
    int line_fd = -1;

private:
    std::string err_text;
    // Offset in err_text just behind the last match.
    size_t err_seen = 0;
};

// Checks the form of a status answer, not exact readings, as those vary. The size assertion
// protects the indexing below it, but a failure there returns only to the test, which carries on.
void Expect_Status_Frame(const Bytes &f)
{
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[POS_COMMAND], RSP_STATUS);
    // Every bit outside these three must be clear.
    EXPECT_EQ(f[POS_STATUS] & ~(STATUS_ENABLED | STATUS_HI_CURRENT | STATUS_INPUT_OK), 0);
    // Each reading takes two bytes, tenths first and whole units after it, hence the step of 2. An
    // input voltage of 12.6 would be 6 at its position and 12 in the next byte.
    for (int pos = POS_B_INPUT_VOLTAGE; pos <= POS_B_AVERAGE_CURRENT; pos += 2)
        EXPECT_LE(f[pos], 9) << "tenths at " << pos;
    EXPECT_GE(f[POS_B_INPUT_VOLTAGE + 1], 9);
    EXPECT_LE(f[POS_B_INPUT_VOLTAGE + 1], 13);
}

TEST(Sim_Process_Test, Poll_Gets_Status_Frame)
{
    Sim_Process sim({"--seed", "1"});
    ASSERT_GE(sim.Open_Line(), 0) << "path '" << sim.path << "'";
    // With 0 as the last position to try, rfind matches only at the very start, so this is a test
    // for a prefix.
    EXPECT_EQ(sim.path.rfind("/dev/pts/", 0), 0u);
    Write_All(sim.line_fd, Request({CMD_POLL}));
    Bytes skipped;
    Bytes f = Read_Frame(sim.line_fd, &skipped);
    Expect_Status_Frame(f);
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(f[POS_STATUS] & STATUS_INPUT_OK, STATUS_INPUT_OK) << "warmed up on a healthy line";
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(Sim_Process_Test, Settings_Requests_Change_Settings_Frame)
{
    Sim_Process sim({});
    ASSERT_GE(sim.Open_Line(), 0);
    Write_All(sim.line_fd, Request({CMD_READ_SETTINGS}));
    Bytes u = Read_Frame(sim.line_fd);
    ASSERT_EQ(u.size(), 27u);
    EXPECT_EQ(u[POS_COMMAND], RSP_SETTINGS);
    // The string runs up to the first zero byte, so this also expects the frame to hold one right
    // behind the revision.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&u[POS_U_REVISION])), "SIM 1.0");

    // The program sends these one by one, without waiting for anything.
    Bytes batch;
    // Settings are numbered from 1 while the indices in the frame start at 0: setting 1 shows at
    // offset 0 and setting 6 at offset 5. The later 0xFF for setting 1 is no valid index and must
    // leave the 7 alone; it also sends a byte with all bits set through the line.
    for (Bytes p : {Bytes{'I', 1, 7}, Bytes{'I', 6, 9}, Bytes{'Z', 6}, Bytes{'Y', 10}, Bytes{'I', 1, 0xFF},
                    Bytes{'R'}}) {
        Bytes r = Request(p);
        batch.insert(batch.end(), r.begin(), r.end());
    }
    Write_All(sim.line_fd, batch);
    // The first frame to come must be the answer to the closing 'R'. Had one of the requests
    // before it been answered, the size or the content would not fit.
    Bytes v = Read_Frame(sim.line_fd);
    ASSERT_EQ(v.size(), 27u);
    EXPECT_EQ(v[POS_U_INDICES], 7);
    EXPECT_EQ(v[POS_U_INDICES + 5], 9);
    // Together 'Z' 6 and 'Y' 10 must leave 0x02 set and 0x20 clear, the other switches as they
    // were. From 0x28 that gives 0x2A and then 0x0A.
    EXPECT_EQ(v[POS_U_SWITCHES], (u[POS_U_SWITCHES] | 0x02) & ~0x20);
}

TEST(Sim_Process_Test, Store_Survives_Restart_Only_After_W)
{
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char tmpl[] = "/tmp/sim_proc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string file = std::string(tmpl) + "/stored.txt";
    {
        Sim_Process sim({"--store", file});
        ASSERT_GE(sim.Open_Line(), 0);
        EXPECT_TRUE(sim.Wait_Stderr("using the defaults")) << "missing file reported";
        Write_All(sim.line_fd, Request({'I', SETTING_CURRENT_LIMIT, 7}));
        Write_All(sim.line_fd, Request({'Z', ITEM_OUTPUT_VOLTAGE}));
        Write_All(sim.line_fd, Request({CMD_STORE}));
        // Once this is logged the file holds the 7, so the change sent next can't slip into what
        // was stored.
        ASSERT_TRUE(sim.Wait_Stderr("settings stored in"));
        Write_All(sim.line_fd, Request({'I', SETTING_CURRENT_LIMIT, 3})); // not stored
        // The answer shows that the simulator got as far as the poll, and so past the change to 3.
        // Without it, SIGINT might arrive first and the test would not show that an unstored
        // change is lost.
        Write_All(sim.line_fd, Request({CMD_POLL}));
        ASSERT_FALSE(Read_Frame(sim.line_fd).empty());
        EXPECT_EQ(sim.Stop(SIGINT), 0);
    }
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    // The newline belongs to the search, or a value such as 70 would match as well.
    EXPECT_NE(text.str().find("current_limit=7\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("output_set_point=13.9\n"), std::string::npos) << text.str();
    {
        Sim_Process sim({"--store", file});
        ASSERT_GE(sim.Open_Line(), 0);
        Write_All(sim.line_fd, Request({CMD_READ_SETTINGS}));
        Bytes u = Read_Frame(sim.line_fd);
        ASSERT_EQ(u.size(), 27u);
        EXPECT_EQ(u[POS_U_INDICES], 7);
        EXPECT_EQ(sim.Stop(SIGTERM), 0);
    }
    // In this order, as rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(tmpl);
}

// The program's close sends the store command and lets go of the line at
// once: the simulator sees both at the same wake-up and must take the
// command before it throws away what the closed line left.
TEST(Sim_Process_Test, Store_Sent_Just_Before_The_Close_Is_Taken)
{
    char tmpl[] = "/tmp/sim_proc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/stored.txt";
    Sim_Process sim({"--store", file});
    ASSERT_GE(sim.Open_Line(), 0);
    // Start-up must be over before the process is stopped, or the stop could come before it has
    // begun to serve the line.
    ASSERT_TRUE(sim.Wait_Stderr("using the defaults"));
    // Held still, so that the command and the close wait for it together.
    ASSERT_EQ(::kill(sim.pid, SIGSTOP), 0);
    // Goes into the terminal's buffer while the simulator stands still, and stays there when the
    // line is closed.
    Write_All(sim.line_fd, Request({CMD_STORE}));
    ::close(sim.line_fd);
    sim.line_fd = -1;
    ASSERT_EQ(::kill(sim.pid, SIGCONT), 0);
    EXPECT_TRUE(sim.Wait_Stderr("settings stored in"));
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    std::remove(file.c_str());
    rmdir(tmpl);
}

TEST(Sim_Process_Test, Bad_Store_File_Means_Defaults)
{
    char tmpl[] = "/tmp/sim_proc_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string file = std::string(tmpl) + "/stored.txt";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the simulator starts.
    std::ofstream(file) << "current_limit=99\n";
    {
        Sim_Process sim({"--store", file});
        ASSERT_GE(sim.Open_Line(), 0);
        EXPECT_TRUE(sim.Wait_Stderr("using the defaults"));
        Write_All(sim.line_fd, Request({CMD_READ_SETTINGS}));
        Bytes u = Read_Frame(sim.line_fd);
        ASSERT_EQ(u.size(), 27u);
        // The default index, which shows that the 99 was neither taken nor cut down to the end of
        // the list.
        EXPECT_EQ(u[POS_U_INDICES], 15);
        EXPECT_EQ(sim.Stop(SIGTERM), 0);
    }
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_EQ(text.str(), "current_limit=99\n") << "nothing written without 'W'";
    std::remove(file.c_str());
    rmdir(tmpl);
}

TEST(Sim_Process_Test, Garbage_Is_Ignored)
{
    Sim_Process sim({});
    ASSERT_GE(sim.Open_Line(), 0);
    Bytes junk;
    // The fixed seed gives the same junk in each run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int k = 0; k < 3000; ++k) {
        uint8_t b = static_cast<uint8_t>(rng());
        // Without start and end bytes the random part can't happen to form a valid request, which
        // would be answered and spoil the count.
        if (b != FRAME_START && b != FRAME_END)
            junk.push_back(b);
    }
    // Frames broken in their framing come first, then well-framed requests that must get no
    // answer, such as 'Y' without an item or 'I' with setting 9. One is left without its end byte,
    // so the start byte of the next one arrives inside an open frame.
    for (Bytes broken : {Bytes{0xFD, 0, 0, 'A', 0xF0, 0xFE}, Bytes{0xFD, 1, 1, 'A', 0xFE}, Bytes{0xFD, 0xFE},
                         Bytes{0xFD, 0, 0, 0xFE}, Bytes{0xFD, 0, 0, 'A'}, Request({'Q'}), Request({'Y'}),
                         Request({'I', 9, 9}), Request({'a'})})
        junk.insert(junk.end(), broken.begin(), broken.end());
    Bytes more(200, 'A'); // an open frame's worth and more
    junk.insert(junk.end(), more.begin(), more.end());
    // Ends the overlong run, so that the poll sent next starts a frame of its own.
    junk.push_back(FRAME_END);
    Write_All(sim.line_fd, junk);
    Write_All(sim.line_fd, Request({CMD_POLL}));
    Bytes skipped;
    Bytes f = Read_Frame(sim.line_fd, &skipped);
    Expect_Status_Frame(f);
    EXPECT_TRUE(skipped.empty());
    EXPECT_TRUE(Quiet_For(sim.line_fd, 200)) << "one answer, for the one good poll";
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(Sim_Process_Test, Exit_Ends_Session_Not_Process)
{
    // Needs -v, as the test follows the session through the log.
    Sim_Process sim({"-v", "--silent-after", "0.3"});
    ASSERT_GE(sim.Open_Line(), 0);
    Write_All(sim.line_fd, Request({CMD_POLL}));
    Expect_Status_Frame(Read_Frame(sim.line_fd));

    // Keep polling until the session has gone silent.
    bool silent = false;
    // At most 30 rounds of up to 200 ms, about 6 seconds, for a silence due after 0.3. A poll is
    // sent each round because the message is logged only when a poll goes unanswered.
    for (int k = 0; k < 30 && !silent; ++k) {
        Write_All(sim.line_fd, Request({CMD_POLL}));
        silent = sim.Wait_Stderr("silent: no answer", 200);
    }
    ASSERT_TRUE(silent);
    // Drains the polls' unread answers. Left in the line, they would break the quiet check after
    // 'X' and pass for the new session's answer.
    Read_Bytes(sim.line_fd, 1000, 100); // answers sent before silence

    Write_All(sim.line_fd, Request({CMD_EXIT}));
    ASSERT_TRUE(sim.Wait_Stderr("session ended"));
    EXPECT_TRUE(Quiet_For(sim.line_fd, 100)) << "nothing answers 'X'";

    // A new session answers again.
    Write_All(sim.line_fd, Request({CMD_POLL}));
    Expect_Status_Frame(Read_Frame(sim.line_fd));
    // With a limit of 0 the wait looks once and returns; -1 means that the process has not ended.
    EXPECT_EQ(sim.Wait_Exit(0), -1) << "still running";
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST(Sim_Process_Test, Reconnect_After_Exclusive_Close)
{
    Sim_Process sim({"-v"});
    ASSERT_GE(sim.Open_Line(), 0);
    // Exclusive mode makes further opens of the terminal fail for ordinary users. It belongs to
    // the terminal and not to the descriptor, so it can outlast the close while the simulator
    // holds the line.
    ASSERT_EQ(ioctl(sim.line_fd, TIOCEXCL), 0);
    Write_All(sim.line_fd, Request({CMD_POLL}));
    ASSERT_TRUE(sim.Wait_Stderr("tx FD")); // answer on its way, left unread
    ::close(sim.line_fd);
    sim.line_fd = -1;
    // Reopening before the simulator has noticed the close could hide it, and the old answer would
    // remain.
    ASSERT_TRUE(sim.Wait_Stderr("line closed by the other side"));

    sim.line_fd = ::open(sim.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(sim.line_fd, 0);
    // Starts at 1 so that the check can't pass on a value the call never wrote.
    int exclusive = 1;
    ASSERT_EQ(ioctl(sim.line_fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "a non-root program could not open the line again";
    Write_All(sim.line_fd, Request({CMD_READ_SETTINGS}));
    Bytes u = Read_Frame(sim.line_fd);
    ASSERT_FALSE(u.empty());
    // A leftover answer to the poll would come first and carry the status command instead.
    EXPECT_EQ(u[POS_COMMAND], RSP_SETTINGS) << "no stale answer from the last connection";
}

TEST(Sim_Process_Test, Hangup_After)
{
    Sim_Process sim({"--hangup-after", "0.2"});
    ASSERT_GE(sim.Open_Line(), 0);
    Write_All(sim.line_fd, Request({CMD_POLL}));
    Expect_Status_Frame(Read_Frame(sim.line_fd));
    // POLLHUP is reported without being asked for. The one answer has been read already, so what
    // wakes the poll should be the hangup.
    pollfd p{sim.line_fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, WAIT_MS), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    EXPECT_EQ(sim.Wait_Exit(), 0);
}

TEST(Sim_Process_Test, Drop_All_Answers)
{
    Sim_Process sim({"-v", "--drop", "1"});
    ASSERT_GE(sim.Open_Line(), 0);
    Write_All(sim.line_fd, Request({CMD_POLL}));
    // Silence proves something only after the poll has been handled; before that it could just
    // mean a slow start.
    ASSERT_TRUE(sim.Wait_Stderr("answer dropped"));
    EXPECT_TRUE(Quiet_For(sim.line_fd, 100));
}

TEST(Sim_Process_Test, Noise_Before_Answers)
{
    Sim_Process sim({"-v", "--noise", "1", "--seed", "5"});
    ASSERT_GE(sim.Open_Line(), 0);
    for (int k = 0; k < 5; ++k) {
        Write_All(sim.line_fd, Request({CMD_POLL}));
        // Two waits, for the start of the log entry and for its line end, so the next round begins
        // behind this whole entry and can't match it again.
        ASSERT_TRUE(sim.Wait_Stderr("tx "));
        ASSERT_TRUE(sim.Wait_Stderr("\n", 100));
        // Noise may hold frame bytes, so read what the log says went out.
        Bytes got = Read_Bytes(sim.line_fd, 15 + 8, 300);
        // More than a bare frame must come, so at least one byte of noise. This also keeps the
        // iterator below within the data.
        ASSERT_GT(got.size(), 15u);
        // Noise comes in front, so the frame is the last 15 bytes: of 20 bytes read, the first 5
        // are noise.
        Bytes frame(got.end() - 15, got.end());
        Expect_Status_Frame(frame);
        EXPECT_EQ(frame.front(), FRAME_START);
        EXPECT_EQ(frame.back(), FRAME_END);
    }
}

TEST(Sim_Process_Test, Byte_Delay_Paces_Answer)
{
    Sim_Process sim({"--byte-delay", "20"});
    ASSERT_GE(sim.Open_Line(), 0);
    auto start = Clock::now();
    Write_All(sim.line_fd, Request({CMD_POLL}));
    Bytes f = Read_Bytes(sim.line_fd, 15);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    Expect_Status_Frame(f);
    // 15 bytes have 14 gaps, 280 ms in all, and one gap is allowed for rounding, which leaves 260.
    // There is no upper limit, so a busy machine can't fail the test.
    EXPECT_GE(took, 14 * 20 - 20) << "14 gaps of 20 ms, less clock rounding";
}

// The parameter is the signal to stop with.
class Sim_Process_Signal : public ::testing::TestWithParam<int> {};

TEST_P(Sim_Process_Signal, Exits_Zero)
{
    Sim_Process sim({});
    ASSERT_GE(sim.Open_Line(), 0);
    EXPECT_EQ(sim.Stop(GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Sim_Process_Signal, ::testing::Values(SIGINT, SIGTERM));

// A signal the simulator was started ignoring (nohup, a background job)
// stays ignored: it still answers after it; another signal still ends it.
class Sim_Started_Ignoring : public ::testing::TestWithParam<int> {};

TEST_P(Sim_Started_Ignoring, KeepsAnsweringWhenThatSignalComes)
{
    const int ignored = GetParam();
    Sim_Process sim({"--seed", "1"}, {ignored});
    ASSERT_GE(sim.Open_Line(), 0);
    ASSERT_EQ(::kill(sim.pid, ignored), 0);
    // Twice: a wait that finds a request ready returns before a signal is
    // taken, so a caught one could still let the first answer out.
    for (int k = 0; k < 2; ++k) {
        Write_All(sim.line_fd, Request({CMD_POLL}));
        Expect_Status_Frame(Read_Frame(sim.line_fd));
    }
    // Uses a signal that is not ignored: SIGINT when SIGTERM is, and SIGTERM for the other two.
    EXPECT_EQ(sim.Stop(ignored == SIGTERM ? SIGINT : SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Sim_Started_Ignoring, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite.
                             return std::string(info.param == SIGINT ? "Sigint" : info.param == SIGTERM ? "Sigterm" : "Sighup");
                         });

TEST(Sim_Process_Test, Help_Explains_Options)
{
    Sim_Process sim({"--help"});
    // Read to the end before waiting for the exit, as a child blocked on a full pipe would never
    // finish.
    std::string text = sim.All_Stdout();
    EXPECT_EQ(sim.Wait_Exit(), 0);
    for (const char *opt : {"--port", "--store", "--silent-after", "--noise", "--drop", "--byte-delay",
                            "--hangup-after", "--ignore-setting", "--seed", "--verbose", "'X'"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;
}

TEST(Sim_Process_Test, Bad_Options_Exit_Two)
{
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--noise", "1.5"}, {"--drop"}, {"--byte-delay", "-1"}, {"--seed", "x"},
             {"--ignore-setting", "0"}, {"--ignore-setting", "7"}, {"--ignore-setting", "1.5"}}) {
        Sim_Process sim(args);
        // Status 2 also tells a refused option from a program that could not be executed, which
        // gives 127.
        EXPECT_EQ(sim.Wait_Exit(), 2) << args[0];
    }
}

TEST(Sim_Process_Test, Port_Mode_On_Given_Device)
{
    // Another pty stands in for a serial port.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied at once, because ptsname returns a buffer that its next call overwrites.
    std::string slave = ptsname(master);
    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    // Raw mode turns echo off. Otherwise the terminal could send the request straight back to the
    // master, where it would be read as the answer.
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    {
        Sim_Process sim({"--port", slave});
        EXPECT_EQ(sim.First_Line(), slave);
        // Here the test sits at the master end, in the place of the program at the far end of a
        // serial line.
        Write_All(master, Request({CMD_POLL}));
        Expect_Status_Frame(Read_Frame(master));
        EXPECT_EQ(sim.Stop(SIGTERM), 0);
    }
    ::close(master);
}

} // namespace
