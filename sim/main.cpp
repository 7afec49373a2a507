// doririvi-sim: plays the booster on a pseudo-terminal or a serial port.
#include "sim/device.h"
#include "sim/line.h"
#include "sim/store.h"

#include "core/options.h"
#include "doririvi_version.h"
#include "link/protocol.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The limits in this text are typed by hand, not built from the constants. 239 is SIM_MAX_WHOLE, 1
// to 8 follows Line_Faults::MAX_NOISE and 4096 is the queue capacity given in the Simulator
// constructor, so a change to one of those has to be made here too.
const char HELP[] = R"(Usage: doririvi-sim [OPTION]...
Plays the battery booster that Doririvi Manager talks to, so that the program
can be tried, trained on and tested without a booster at hand.

Without --port it opens a new pseudo-terminal and prints the path of its
device (such as /dev/pts/3) as the first line of standard output; point the
program at that path (DORIRIVI_COM3=/dev/pts/3: COM3 is chosen at start, or
doririvi-manager --port /dev/pts/3) and press Connect. It runs
until interrupted (Ctrl-C or SIGTERM; exit status 0).

Line and storage:
  --port PATH          play the device on the serial port PATH instead
                       (19200 baud, 8 data bits, no parity, 1 stop bit)
  --store FILE         keep stored settings in FILE: read at start, replaced
                       on every 'W'. A missing or bad FILE is reported on
                       standard error and the defaults are used. Without
                       --store the settings live in memory only.

Faults, for tests and training. A session runs from the first request until
'X' or, on a pseudo-terminal, until the program closes it; times count from
its start.
  --silent-after SECONDS   stop answering SECONDS into each session; requests
                           are still read and applied
  --noise RATE         put 1 to 8 random bytes (frame bytes included) before
                       an answer with probability RATE (0 to 1)
  --drop RATE          leave an answer unsent with probability RATE (0 to 1)
  --byte-delay MS      send answers one byte every MS milliseconds; an
                       answer that would queue behind 4096 unsent bytes is
                       dropped
  --hangup-after SECONDS   SECONDS into a session, close the line (on a
                           pseudo-terminal the program sees a hang-up) and
                           exit with status 0
  --ignore-setting N   never take setting N (1 to 6) of 'I': the request is
                       read and dropped, as by a device that does not keep
                       that setting
  --report-setting N:INDEX   report INDEX (0 to 239) for setting N (1 to 6)
                       in every 'U' answer, whatever is kept, as a faulty
                       device that reports a value outside the list would
  --no-settings-answer   read 'R' but never answer it, as a device that
                       answers polls and not the settings request would

Other:
  --seed N             seed for the simulation and the faults, for repeatable
                       runs (default: random)
  -v, --verbose        log every request and answer on standard error
  -h, --help           show this help and exit
  --version            show the version and the revision the device
                       reports, and exit

The device:
  Requests arrive as FD 00 00 <payload> FE, payload bytes F0, FD and FE sent
  escaped as F0 followed by their low four bits. 'A' is answered with a 'B'
  status frame, 'R' with a 'U' settings frame. 'Y' item / 'Z' item step item
  down / up: items 1 to 3 move the calibration of the shown input voltage,
  output voltage and output current by 0.1 (at most 2.0 either way); 'Y' 4
  resets peak and average current; items 5 to 10 are the switches (enable at
  the enable-low limit, ignition power, ignition timer, soft start, low
  alarm, slow-blow fuse), 'Z' on and 'Y' off; item 11 steps the output
  voltage by 0.1 V within 12.0 to 15.0 V. 'I' setting index picks an entry of
  the program's drop-down lists (indices outside a list are ignored). 'W'
  stores the settings. 'X' ends the session quietly: nothing is answered and
  the simulator waits for the next connection, as it also does when the
  program closes the line. Unknown letters, broken frames and stray bytes are
  ignored. No answer carries a byte from F0 to FE between its start and end.

  The input voltage drifts between 12.0 and 13.0 V, with a short dip now
  and then as when an engine cranks. While enabled the output sits near its
  set point (soft start ramps it up over one second) and the load current
  wanders, with surges that can pass the current limit. Peak and average
  current are kept from the start or the last reset. Status bits: input OK
  while the input is at or above the input-low limit; high current while the
  current is above the current limit or the fuse has blown; enabled while the
  output is on. The output goes off when the input falls below the input-low
  limit, and comes back once the input reaches the enable-high limit (the
  enable-low limit when item 5 is on). Above the current limit a fast-blow
  fuse blows at once, a slow-blow fuse after the slow-blow time; the output
  then stays off for 3 seconds. The simulated ignition lead is always on,
  and the alarm makes no sound.

  Settings until changed or stored: current limit 20.0 A, input low limit
  11.0 V, enable low limit 11.5 V, enable high limit 12.0 V, ignition hold
  10 minutes, slow-blow time 500 ms; soft start, low alarm and slow-blow fuse
  on, the other switches off; output 13.8 V; no calibration.
)";

// Written by the handler and read by the loop in Run; this type is the one the language lets a
// handler store to. Zero means keep running.
volatile sig_atomic_t stop_signal = 0;

// Only notes the signal. Closing the line is left to Run, which tests the flag at the top of its
// loop.
void On_Signal(int sig)
{
    stop_signal = sig;
}

// From the steady clock, so setting the wall clock does not disturb pacing or session times. Only
// differences between two values mean anything.
int64_t Now_Ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Filled by Parse_Options and then only read. A negative silent_after or hangup_after means the
// fault is off; 0 is a real value and takes effect from the first request of a session.
struct Options {
    std::string port;
    std::string store;
    uint32_t seed = 0;
    bool seed_given = false;
    double silent_after = -1;
    double hangup_after = -1;
    Fault_Options faults;
    int byte_delay_ms = 0;
    int ignore_setting = 0;
    int report_setting = 0; // 1 to 6; 0 for none
    uint8_t report_index = 0;
    bool no_settings_answer = false;
    bool verbose = false;
    bool show_help = false;
    bool show_version = false;
};

// Takes the text only if all of it is one number within [lo, hi]. On failure out keeps its value,
// which lets callers hand in an option field that already holds its default.
bool Parse_Number(const char *text, double lo, double hi, double &out)
{
    if (!*text)
        return false;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // *end catches trailing text such as "5s", errno an overflow such as "1e999", and isfinite the
    // words "inf" and "nan" that strtod accepts.
    if (errno || *end || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

const char PROGRAM[] = "doririvi-sim";

// A number within [lo, hi] for an option; whole: no fraction.
bool Option_Number(const char *value, double lo, double hi, bool whole, double &out)
{
    double v = 0;
    // The test is on the value, not the spelling: "2.0" and "1e3" pass as whole, "2.5" does not.
    if (!Parse_Number(value, lo, hi, v) || (whole && v != std::floor(v)))
        return false;
    out = v;
    return true;
}

using Sim_Option = Option_Row<Options>;

// The help is written out above, grouped; the table only reads.
const Sim_Option SIM_OPTIONS[] = {
    {"-h", "--help", nullptr, "",
     [](Options &opt, const char *) -> const char * {
         opt.show_help = true;
         return nullptr;
     }},
    {nullptr, "--version", nullptr, "",
     [](Options &opt, const char *) -> const char * {
         opt.show_version = true;
         return nullptr;
     }},
    {"-v", "--verbose", nullptr, "",
     [](Options &opt, const char *) -> const char * {
         opt.verbose = true;
         return nullptr;
     }},
    {nullptr, "--port", "PATH", "",
     [](Options &opt, const char *value) -> const char * {
         if (!*value)
             return "needs a path";
         opt.port = value;
         return nullptr;
     }},
    {nullptr, "--store", "FILE", "",
     [](Options &opt, const char *value) -> const char * {
         if (!*value)
             return "needs a file name";
         opt.store = value;
         return nullptr;
     }},
    {nullptr, "--seed", "N", "",
     [](Options &opt, const char *value) -> const char * {
         double v = 0;
         if (!Option_Number(value, 0, 4294967295.0, true, v))
             return "needs a whole number 0 to 4294967295";
         // A double holds every 32-bit whole number exactly, so the cast loses nothing.
         opt.seed = static_cast<uint32_t>(v);
         opt.seed_given = true;
         return nullptr;
     }},
    {nullptr, "--silent-after", "SECONDS", "",
     [](Options &opt, const char *value) -> const char * {
         // Writes straight into the option: a refused value leaves the -1 that stands for off.
         return Option_Number(value, 0, 1e6, false, opt.silent_after) ? nullptr : "needs a number of seconds";
     }},
    {nullptr, "--hangup-after", "SECONDS", "",
     [](Options &opt, const char *value) -> const char * {
         return Option_Number(value, 0, 1e6, false, opt.hangup_after) ? nullptr : "needs a number of seconds";
     }},
    {nullptr, "--noise", "RATE", "",
     [](Options &opt, const char *value) -> const char * {
         return Option_Number(value, 0, 1, false, opt.faults.noise_rate) ? nullptr : "needs a rate from 0 to 1";
     }},
    {nullptr, "--drop", "RATE", "",
     [](Options &opt, const char *value) -> const char * {
         return Option_Number(value, 0, 1, false, opt.faults.drop_rate) ? nullptr : "needs a rate from 0 to 1";
     }},
    {nullptr, "--byte-delay", "MS", "",
     [](Options &opt, const char *value) -> const char * {
         double v = 0;
         if (!Option_Number(value, 0, 10000, true, v))
             return "needs a whole number of milliseconds, 0 to 10000";
         opt.byte_delay_ms = static_cast<int>(v);
         return nullptr;
     }},
    {nullptr, "--ignore-setting", "N", "",
     [](Options &opt, const char *value) -> const char * {
         double v = 0;
         // 0 is refused here because the field uses it for "no setting ignored".
         if (!Option_Number(value, 1, SIM_SETTING_COUNT, true, v))
             return "needs a setting number, 1 to 6";
         opt.ignore_setting = static_cast<int>(v);
         return nullptr;
     }},
    {nullptr, "--report-setting", "N:INDEX", "",
     [](Options &opt, const char *value) -> const char * {
         const char *colon = std::strchr(value, ':');
         double setting = 0, index = 0;
         // The part before the colon is copied, since strtod needs a text that ends there; the
         // part after it already ends with the argument. "3:12" gives setting 3 and index 12,
         // while "3:" fails because an empty index is not a number.
         if (!colon || !Option_Number(std::string(value, colon).c_str(), 1, SIM_SETTING_COUNT, true, setting) ||
             !Option_Number(colon + 1, 0, SIM_MAX_WHOLE, true, index))
             return "needs a setting number 1 to 6, a colon and an index 0 to 239";
         opt.report_setting = static_cast<int>(setting);
         // At most 239 after the check above, so it fits a byte and stays below the frame bytes
         // that start at F0.
         opt.report_index = static_cast<uint8_t>(index);
         return nullptr;
     }},
    {nullptr, "--no-settings-answer", nullptr, "",
     [](Options &opt, const char *) -> const char * {
         opt.no_settings_answer = true;
         return nullptr;
     }},
};

// 0 to go on, else the exit status (-1: help or version shown).
int Parse_Options(int argc, char **argv, Options &opt)
{
    // A status from the table ends the parsing at once, before help or version is looked at.
    if (std::optional<int> status =
            Take_Table_Options(PROGRAM, argc, argv, std::span<const Sim_Option>(SIM_OPTIONS), opt, stderr))
        return *status;
    // Acted on after the table is done, not inside its rows; with both options given, help wins.
    if (opt.show_help) {
        std::fputs(HELP, stdout);
        return -1;
    }
    if (opt.show_version) {
        std::printf("doririvi-sim %s (device revision %s)\n", DORIRIVI_VERSION, SIM_REVISION);
        return -1;
    }
    // Whatever is still left behind the program name is refused; no plain arguments are taken.
    if (argc > 1)
        return Option_Reject_Argument(stderr, PROGRAM, argv[1]);
    return 0;
}

// Used for a real port and for the slave side of the pseudo-terminal alike. Starts from the
// present settings and changes only what matters here. On false, errno is still that of the failed
// call, and Open prints it.
bool Configure_Line(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD turns
    // the receiver on.
    t.c_cflag |= CLOCAL | CREAD;
    // One stop bit, no parity, and no RTS/CTS, which could otherwise hold back output.
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // A blocking read would return as soon as one byte is there, with no timer between bytes.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::string Hex(const Sim_Bytes &bytes)
{
    std::string s;
    // Two digits, a blank and the terminating zero fill this exactly.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    if (!s.empty())
        s.pop_back();
    return s;
}

// Joins the device, the faults and the line. Bytes go from Read_Line through the parser to
// On_Request, which asks the device, lets the faults shape the answer and queues it; Write_Line
// sends what is due. Open has to return 0 before Run is called, and everything happens on one
// thread, so no state needs a lock.
class Simulator {
public:
    // The device and the faults have separate generators with different seeds, so turning on noise
    // or drops does not shift the random line and load of the device for a given seed.
    explicit Simulator(const Options &opt, const Sim_Settings &settings, uint32_t seed)
        : opt(opt), device(seed, settings), faults(opt.faults, seed ^ 0x9E3779B9u),
          out(opt.byte_delay_ms, 4096), last_step_ms(Now_Ms())
    {
        device.Ignore_Setting(static_cast<uint8_t>(opt.ignore_setting));
        // These steps do not count against the clock: last_step_ms was set in the initializer list
        // and is not moved by them.
        device.Warm_Up();
    }

    int Open();
    int Run(const sigset_t &wait_mask);

private:
    void Catch_Up(int64_t now);
    void On_Request(const Sim_Bytes &payload, int64_t now);
    void On_Line_Closed();
    // False from this or Write_Line means the line is lost, and Run then ends with status 1.
    bool Read_Line(int64_t now);
    bool Write_Line(int64_t now);
    void Close_All();
    void Log(const char *fmt, const std::string &arg = "");

    // A reference, so the options must outlive the simulator; main keeps both until it exits.
    const Options &opt;
    Sim_Device device;
    Line_Faults faults;
    Output_Queue out;
    Request_Parser parser;
    // Clock time up to which the device has been stepped; it moves by whole steps and may trail
    // the present by less than one.
    int64_t last_step_ms;

    int line_fd = -1;  // pty master or serial port
    // Stays -1 with --port, as does watch_fd; the close handling that uses it runs only when
    // watch_fd is open.
    int slave_fd = -1; // our own hold on the pty slave
    int watch_fd = -1; // inotify on the pty slave
    // Set when the line did not take all due bytes. Run then waits for room instead of for a due
    // time.
    bool want_write = false;
    bool session = false;
    // Means something only while session is true.
    int64_t session_start = 0;
};

// fmt goes to fprintf as the format, with arg as its one value, so it may hold at most one %s.
// Text from outside, such as a path or an error, belongs in arg.
void Simulator::Log(const char *fmt, const std::string &arg)
{
    std::fprintf(stderr, "doririvi-sim: ");
    std::fprintf(stderr, fmt, arg.c_str());
    std::fputc('\n', stderr);
}

// Returns the exit status for main, 0 when the line is ready. The path is all it prints on
// standard output; errors go to standard error, so a script can read the first line as it stands.
int Simulator::Open()
{
    std::string path;
    if (!opt.port.empty()) {
        path = opt.port;
        // Non-blocking, so that the open does not wait for a carrier and Read_Line can read until
        // nothing is left. O_NOCTTY keeps the port from becoming our controlling terminal.
        line_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (line_fd < 0 || !Configure_Line(line_fd)) {
            std::fprintf(stderr, "doririvi-sim: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    } else {
        line_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can be opened only after grantpt and unlockpt have succeeded.
        if (line_fd < 0 || grantpt(line_fd) != 0 || unlockpt(line_fd) != 0 || !ptsname(line_fd)) {
            std::fprintf(stderr, "doririvi-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        path = ptsname(line_fd);
        // Holding the slave keeps the master readable while the program is
        // not connected; no lock is taken, so the program can lock it.
        slave_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Raw mode is set before the path is printed. A new pseudo-terminal echoes by default,
        // which would hand our answers back to us as input.
        if (slave_fd < 0 || !Configure_Line(slave_fd)) {
            std::fprintf(stderr, "doririvi-sim: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        // Read_Line loops until EAGAIN and would hang on a blocking master. The present flags are
        // read first so that they are kept.
        fcntl(line_fd, F_SETFL, fcntl(line_fd, F_GETFL) | O_NONBLOCK);
        // Told of the program's close, we lift the exclusive mode it set,
        // which would otherwise outlive it on a pty and refuse a reconnect.
        watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Added after slave_fd was opened, so our own open is not reported. A failure here is not
        // fatal: watch_fd goes back to -1 and Run polls the line alone.
        if (watch_fd >= 0 && inotify_add_watch(watch_fd, path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
            ::close(watch_fd);
            watch_fd = -1;
        }
    }
    std::printf("%s\n", path.c_str());
    // Into a pipe, standard output is buffered in full; without the flush a script waiting for the
    // path would see nothing while we run.
    std::fflush(stdout);
    return 0;
}

// Each descriptor is set to -1 once closed, so a second call does nothing. The master goes last,
// after our own hold on the slave.
void Simulator::Close_All()
{
    for (int *fd : {&watch_fd, &slave_fd, &line_fd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void Simulator::Catch_Up(int64_t now)
{
    // Stepped lazily: nothing wakes while nobody asks. After a long quiet
    // spell only the last five minutes are simulated.
    constexpr int64_t MAX_STEPS = 3000;
    // With the last step at 1000 and now at 1350 this gives 3 steps; last_step_ms ends at 1300 and
    // the other 50 ms count towards the next call.
    int64_t steps = (now - last_step_ms) / SIM_STEP_MS;
    if (steps > MAX_STEPS) {
        // Jumps over the excess only. Ten quiet minutes are 6000 steps: 3000 are skipped here and
        // the last 3000 are run below.
        last_step_ms += (steps - MAX_STEPS) * SIM_STEP_MS;
        steps = MAX_STEPS;
    }
    for (int64_t k = 0; k < steps; ++k)
        device.Step();
    // Adds the steps done instead of taking now, which would lose the remainder at each call and
    // make the device run slow.
    last_step_ms += steps * SIM_STEP_MS;
}

// Applies one request and queues its answer. The device handles the request first and in every
// case; silence, drops and a full queue touch only the answer, so a setting changed during a
// silent spell is still changed.
void Simulator::On_Request(const Sim_Bytes &payload, int64_t now)
{
    if (!session) {
        session = true;
        session_start = now;
        if (opt.verbose)
            Log("session started");
    }
    if (opt.verbose)
        Log("rx %s", Hex(payload));
    Request_Result r = device.Handle_Request(payload);
    if (r.ignored && opt.verbose)
        Log("ignored");
    // payload[0] exists because the parser refuses a frame without a command letter.
    if (payload[0] == CMD_READ_SETTINGS && opt.no_settings_answer) {
        r.answer.clear();
        if (opt.verbose)
            Log("settings request not answered");
    }
    // Settings count from 1 and the bytes from 0, so setting 3 goes to POS_U_INDICES + 2. The size
    // test comes first to keep every index inside the answer. Only this copy is altered: the
    // device, and with it a stored file, keeps the real index.
    if (opt.report_setting > 0 && r.answer.size() > POS_U_INDICES + SIM_SETTING_COUNT &&
        r.answer[POS_COMMAND] == RSP_SETTINGS)
        r.answer[POS_U_INDICES + opt.report_setting - 1] = opt.report_index;
    if (!r.answer.empty()) {
        // 2.5 seconds become 2500 ms from the first request. With 0 the session is silent from
        // that request on.
        bool silent = opt.silent_after >= 0 && now - session_start >= std::llround(opt.silent_after * 1000);
        // A silent answer skips Shape and so draws no random numbers.
        Sim_Bytes bytes = silent ? Sim_Bytes{} : faults.Shape(r.answer);
        if (silent) {
            if (opt.verbose)
                Log("silent: no answer");
        } else if (bytes.empty()) {
            // r.answer was not empty, so nothing coming back from Shape can only mean that it was
            // dropped.
            if (opt.verbose)
                Log("answer dropped");
        } else if (!out.Push(bytes, now)) {
            // Push takes the whole answer or none of it, so a full queue does not cut a frame in
            // two.
            if (opt.verbose)
                Log("output full: answer dropped");
        } else if (opt.verbose) {
            Log("tx %s", Hex(bytes));
        }
    }
    if (r.store) {
        // Nothing to do but report it: the device already holds the settings.
        if (opt.store.empty()) {
            Log("settings stored (in memory; use --store FILE to keep them)");
        } else {
            std::string error;
            if (Save_Settings(opt.store, device.Settings(), error))
                Log("settings stored in %s", opt.store);
            else
                Log("cannot store the settings: %s", error);
        }
    }
    // The queue is left alone, so answers to earlier requests still go out. The next request, even
    // one from the same read, starts a new session with its own start time.
    if (r.end_session) {
        session = false;
        parser.Reset();
        if (opt.verbose)
            Log("session ended");
    }
}

// Reached only through the inotify watch, so both pseudo-terminal descriptors are open. The device
// is not reset: its settings and readings carry over to the next connection.
void Simulator::On_Line_Closed()
{
    // The program let go of the line: lift its exclusive mode and throw away
    // whatever either side left unread, so the next connection starts clean.
    ioctl(slave_fd, TIOCNXCL);
    tcflush(slave_fd, TCIFLUSH);
    tcflush(line_fd, TCIFLUSH);
    // Answers still waiting for their byte delay belong to the old connection and would otherwise
    // reach the next one.
    out.Clear();
    want_write = false;
    parser.Reset();
    session = false;
    if (opt.verbose)
        Log("line closed by the other side");
}

// Reads until the line is empty and runs each request as its frame completes. They all get the
// same now, so answers to requests read together queue up one behind the other from that time.
bool Simulator::Read_Line(int64_t now)
{
    uint8_t buf[512];
    for (;;) {
        ssize_t n = ::read(line_fd, buf, sizeof buf);
        if (n > 0) {
            for (ssize_t k = 0; k < n; ++k)
                if (parser.Feed(buf[k]))
                    On_Request(parser.Payload(), now);
            continue;
        }
        // EAGAIN is the normal way out: all is read. After EINTR the next poll reports whatever is
        // left.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        // A read of 0 bytes sets no errno, hence the separate text.
        Log("line read failed: %s", n == 0 ? "end of file" : std::strerror(errno));
        return false;
    }
}

// Sends the bytes that are due. What the line does not take goes back to the front of the queue,
// so the order on the line is kept.
bool Simulator::Write_Line(int64_t now)
{
    want_write = false;
    Sim_Bytes due = out.Take_Due(now);
    if (due.empty())
        return true;
    ssize_t n = ::write(line_fd, due.data(), due.size());
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) {
            Log("line write failed: %s", std::strerror(errno));
            return false;
        }
        // A full line counts as 0 bytes written, and all due bytes go back below.
        n = 0;
    }
    if (static_cast<size_t>(n) < due.size()) {
        // If 6 of 10 bytes were written, the last 4 return. No Push comes between taking and
        // returning them, so the queue cannot grow past its capacity this way.
        out.Put_Back(Sim_Bytes(due.begin() + n, due.end()), now);
        want_write = true;
    }
    return true;
}

// The main loop: bring the device up to date, work out the next wake-up, wait, then read and
// write. Returns the exit status, 0 after a signal or a planned hang-up and 1 when the line or the
// poll fails.
int Simulator::Run(const sigset_t &wait_mask)
{
    while (!stop_signal) {
        int64_t now = Now_Ms();
        Catch_Up(now);

        // Tested before each wait, and the wait below is cut to end at this time, so the hang-up
        // comes on time even on an idle line.
        if (session && opt.hangup_after >= 0 &&
            now - session_start >= std::llround(opt.hangup_after * 1000)) {
            Close_All();
            Log("hung up");
            return 0;
        }

        int64_t wake = -1;
        // Keeps the earliest time and passes over -1, which Next_Due_Ms gives for an empty queue.
        // Times of 500 and 300 leave 300.
        auto wake_at = [&](int64_t t) {
            if (t >= 0 && (wake < 0 || t < wake))
                wake = t;
        };
        // Bytes put back are due at once; using their time while the line is full would give a
        // zero timeout and a busy loop.
        if (!want_write)
            wake_at(out.Next_Due_Ms());
        if (session && opt.hangup_after >= 0)
            wake_at(session_start + std::llround(opt.hangup_after * 1000));

        pollfd fds[2] = {{line_fd, POLLIN, 0}, {watch_fd, POLLIN, 0}};
        if (want_write)
            fds[0].events |= POLLOUT;
        // Without a watch the second entry is left out of the poll.
        int nfds = watch_fd >= 0 ? 2 : 1;
        timespec ts{};
        // A null timeout lets ppoll wait until a descriptor or a signal wakes it.
        timespec *timeout = nullptr;
        if (wake >= 0) {
            // A time already past gives 0, a poll that does not wait.
            int64_t ms = std::max<int64_t>(0, wake - now);
            ts.tv_sec = ms / 1000;
            // 1250 ms become 1 s and 250000000 ns.
            ts.tv_nsec = (ms % 1000) * 1000000;
            timeout = &ts;
        }
        // wait_mask is in force only during this call. A stop signal ends it with EINTR, and the
        // loop test then sees stop_signal.
        int ready = ppoll(fds, nfds, timeout, &wait_mask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Log("poll failed: %s", std::strerror(errno));
            return 1;
        }
        // The wait may have been long. Requests must be answered from the device's present state,
        // and due times counted from now.
        now = Now_Ms();
        Catch_Up(now);

        if (nfds > 1 && (fds[1].revents & POLLIN)) {
            // The bytes are read as inotify_event records, which need this alignment.
            alignas(inotify_event) char buf[1024];
            ssize_t n;
            bool closed = false;
            // The watch does not block, so this empties it and stops at the failing read. Several
            // closes in one go are handled once.
            while ((n = ::read(watch_fd, buf, sizeof buf)) > 0) {
                for (char *p = buf; p < buf + n;) {
                    auto *e = reinterpret_cast<inotify_event *>(p);
                    if (e->mask & IN_CLOSE)
                        closed = true;
                    else if ((e->mask & IN_OPEN) && opt.verbose)
                        Log("line opened by the other side");
                    // Records vary in length: len bytes of name follow the fixed part.
                    p += sizeof(inotify_event) + e->len;
                }
            }
            // What the program wrote before it let go (the store command
            // of its close) is taken before the closed line is flushed.
            if (closed) {
                if (!Read_Line(now))
                    return 1;
                On_Line_Closed();
            }
        }
        // Input is looked at before a hang-up, so bytes that arrived along with one are still
        // read.
        if (fds[0].revents & POLLIN) {
            if (!Read_Line(now))
                return 1;
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            Log("line hung up");
            return 1;
        }
        // Called on every pass, not only after POLLOUT, since a timeout may have made a paced byte
        // due. Answers queued just above also leave here without another wait.
        if (!Write_Line(now))
            return 1;
    }
    Close_All();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    int status = Parse_Options(argc, argv, opt);
    // Negative means help or version was shown, which is a success; a positive status is an error
    // in the arguments.
    if (status != 0)
        return status < 0 ? 0 : status;

    Sim_Settings settings = Default_Settings();
    if (!opt.store.empty()) {
        std::string error;
        if (!Load_Settings(opt.store, settings, error)) {
            // Set again in full, so nothing a failed load may have put there is used.
            settings = Default_Settings();
            std::fprintf(stderr, "doririvi-sim: no stored settings from %s (%s); using the defaults\n",
                         opt.store.c_str(), error.c_str());
        }
    }
    uint32_t seed = opt.seed_given ? opt.seed : std::random_device{}();

    // Signals are let in only while waiting, so none is missed between a
    // check of stop_signal and the wait. One the simulator was started
    // ignoring (nohup, a background job) stays ignored.
    sigset_t blocked, wait_mask;
    sigemptyset(&blocked);
    struct sigaction sa{};
    sa.sa_handler = On_Signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now{};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            continue;
        sigaddset(&blocked, sig);
        // A signal that comes before the block below only sets stop_signal, and Run then returns
        // without waiting.
        sigaction(sig, &sa, nullptr);
    }
    // wait_mask receives the mask from before the block, and Run passes it to ppoll to let these
    // signals in.
    sigprocmask(SIG_BLOCK, &blocked, &wait_mask);
    // Writing to a closed pipe, such as a standard output nobody reads, then fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    Simulator sim(opt, settings, seed);
    if (int rc = sim.Open())
        return rc;
    return sim.Run(wait_mask);
}
