/*
 * Plays the serial interface from a script held in memory, with no device behind it. The Script
 * functions queue reads and write outcomes and arm failures; the Serial_ and Wake_ functions then
 * act on them from whichever thread calls. Both sides meet in one State under a single mutex, and
 * a condition variable ends blocked waits when input is queued, the wake is signalled or the port
 * hangs up during a write. Reset comes before a new script, because armed failures, queued steps
 * and counters otherwise carry over.
 */
#include "platform/serial_script.h"

#include <string>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

constexpr Serial_Handle SCRIPT_PORT = 100;
constexpr Serial_Handle SCRIPT_WAKE = 101;

// The mutex is not recursive, so code that holds it must not call another function that locks.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Port_Error_Kind open_fails = Port_Error_Kind::NONE;
    int open_errno = 0;
    bool refuse_line = false;
    bool wake_fails = false;
    bool woken = false;
    int interrupted_waits = 0;
    bool hold_waits = false;
    int hang_up_after = -1; // frames still to take; -1 never
    std::string hang_up_letters;
    bool gone = false;
    int fail_after = -1; // frames still to take before one fails; -1 never
    std::string fail_letters;
    bool fail_next = false; // the next write fails outright
    size_t frame_start = 0; // in written, of the frame being taken
    std::deque<Script_Write> writes;
    std::deque<Script_Read> reads;
    std::vector<uint8_t> written;
    Script::Calls calls{};
};

// Built on first use, so it is ready whatever order static objects start in, and the language
// makes that first construction thread-safe.
State &S()
{
    static State state;
    return state;
}

} // namespace

namespace Script {

// Clears field by field because the mutex and condition variable cannot be assigned. Blocked waits
// are not notified.
void Reset()
{
    State &s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.open_fails = Port_Error_Kind::NONE;
    s.open_errno = 0;
    s.refuse_line = false;
    s.wake_fails = false;
    s.woken = false;
    s.interrupted_waits = 0;
    s.hold_waits = false;
    s.hang_up_after = -1;
    s.hang_up_letters.clear();
    s.gone = false;
    s.fail_after = -1;
    s.fail_letters.clear();
    s.fail_next = false;
    s.frame_start = 0;
    s.writes.clear();
    s.reads.clear();
    s.written.clear();
    s.calls = {};
}

void Fail_Open(Port_Error_Kind kind, int error_number)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().open_fails = kind;
    S().open_errno = error_number;
}

void Refuse_Line_Settings()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().refuse_line = true;
}

void Fail_Wake_Create()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().wake_fails = true;
}

// Appends, so several calls build one queue. Each Serial_Write takes one step off the front, even
// when it then reports a hang-up or an armed failure instead.
void Writes(std::vector<Script_Write> steps)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().writes.insert(S().writes.end(), steps.begin(), steps.end());
}

void Reads(std::vector<Script_Read> steps)
{
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        S().reads.insert(S().reads.end(), steps.begin(), steps.end());
    }
    S().changed.notify_all();
}

void Interrupted_Waits(int count)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().interrupted_waits = count;
}

// With 0 the port is gone at once; a positive count first lets that many frames with a matching
// command letter through. Frames with other letters pass uncounted.
void Hang_Up_After(int count, const char *letters)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().hang_up_after = count;
    S().hang_up_letters = letters;
    S().gone = count == 0;
}

// Counts as Hang_Up_After does, but the last counted frame loses its end byte: with 2, the first
// matching frame passes whole and the second fails. Only a positive count arms it.
void Fail_Write_At(int count, const char *letters)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().fail_after = count;
    S().fail_letters = letters;
}

void Hold_Waits()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    S().hold_waits = true;
}

std::vector<uint8_t> Written()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().written;
}

bool Gone()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().gone;
}

Calls Counted()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().calls;
}

} // namespace Script

// A script's port has no device: it is always there.
bool Serial_Device_Present(const char *path) { return path != nullptr; }

int32_t Serial_Device_Path(const char *port_name, char *path, size_t size)
{
    if (port_name == nullptr || size == 0)
        return 0;
    path[0] = '\0';
    return 1;
}

// A script takes no locks: never called.
void (*Serial_Open_Before_Lock)(const char *device) = nullptr;

Serial_Handle Serial_Open(const char *port_name, Port_Error &error)
{
    error = Port_Error{};
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().open_fails != Port_Error_Kind::NONE) {
        Port_Error_Set(error, S().open_fails, S().open_errno, port_name);
        return SERIAL_INVALID;
    }
    ++S().calls.opens;
    return SCRIPT_PORT;
}

int32_t Serial_Configure(Serial_Handle, Port_Error &error)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().refuse_line) {
        Port_Error_Set(error, Port_Error_Kind::LINE_REFUSED, EINVAL, "");
        return 0;
    }
    return 1;
}

void Serial_Close(Serial_Handle)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().calls.closes;
}

Io_Result Serial_Read(Serial_Handle, uint8_t *data, uint32_t size)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().calls.reads;
    // Checked before the queue, so reads still queued are not delivered after a hang-up.
    if (S().gone)
        return {Io_Status::GONE, 0};
    if (S().reads.empty())
        return {Io_Status::WOULD_BLOCK, 0};
    Script_Read &step = S().reads.front();
    if (step.status != Io_Status::DONE) {
        // Copied first, because pop_front destroys the step that the reference names.
        const Io_Status status = step.status;
        S().reads.pop_front();
        return {status, 0};
    }
    // A step larger than the buffer spans several reads: 5 bytes read with size 3 give 3, then 2.
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(step.bytes.size()));
    std::copy_n(step.bytes.begin(), n, data);
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + n);
    if (step.bytes.empty())
        S().reads.pop_front();
    return {Io_Status::DONE, n};
}

namespace {

// Where in data, n bytes that would follow written, the end byte of the
// frame lies that brings left (frames whose command letter is one of
// letters) down to 0; n when none does. Caller holds the mutex.
uint32_t Counted_Frame_End(const uint8_t *data, uint32_t n, int &left, const std::string &letters)
{
    State &s = S();
    for (uint32_t i = 0; i < n; ++i) {
        // The place this byte would take in written, so a frame split over several writes is still
        // followed by one index.
        const size_t at = s.written.size() + i;
        if (data[i] == 0xFD)
            s.frame_start = at;
        if (data[i] != 0xFE)
            continue;
        // The letter is the fourth byte of the frame: in this write or
        // in an earlier one.
        const size_t letter_at = s.frame_start + 3;
        if (letter_at >= at)
            continue;
        // With frame_start 10 the letter is at 13: if written holds 12 bytes it is data[1], if it
        // holds 14 it is written[13].
        const uint8_t letter = letter_at >= s.written.size() ? data[letter_at - s.written.size()]
                                                              : s.written[letter_at];
        if (letters.find(static_cast<char>(letter)) == std::string::npos)
            continue;
        // left is the caller's own counter, so the count carries over from one write to the next.
        if (--left == 0)
            return i;
    }
    return n;
}

} // namespace

Io_Result Serial_Write(Serial_Handle, const uint8_t *data, uint32_t size)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().calls.writes;
    Script_Write step{Io_Status::DONE};
    if (!S().writes.empty()) {
        step = S().writes.front();
        S().writes.pop_front();
    }
    if (S().gone)
        return {Io_Status::GONE, 0};
    // fail_after has reached 0 by now, so this fails one write and later ones go through.
    if (S().fail_next) {
        S().fail_next = false;
        return {Io_Status::FAILED, 0};
    }
    if (step.status != Io_Status::DONE)
        return {step.status, 0};
    uint32_t n = std::min(size, step.most);
    if (S().fail_after > 0) {
        // Up to the failing frame's last byte, which the next write loses.
        const uint32_t end = Counted_Frame_End(data, n, S().fail_after, S().fail_letters);
        if (end < n) {
            n = end;
            S().fail_next = true;
            // The end byte opens this write, so there is nothing before it to report as taken: the
            // failure is returned now, not on the next write.
            if (n == 0) {
                S().fail_next = false;
                return {Io_Status::FAILED, 0};
            }
        }
    }
    if (S().hang_up_after > 0) {
        const uint32_t end = Counted_Frame_End(data, n, S().hang_up_after, S().hang_up_letters);
        if (end < n) {
            // The end byte is included here: this write still succeeds, and the caller learns of
            // the hang-up from its next call.
            n = end + 1;
            S().gone = true;
        }
        S().changed.notify_all();
    }
    S().written.insert(S().written.end(), data, data + n);
    return {Io_Status::DONE, n};
}

Io_Result Serial_Write_Now(Serial_Handle port, const uint8_t *data, uint32_t size)
{
    return Serial_Write(port, data, size);
}

Wait_Status Serial_Wait(Serial_Handle, Wait_For what, Serial_Handle, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(S().mutex);
    // A pending wake is left to the checks below, so that it wins over the hang-up.
    if (S().gone && !S().woken)
        return Wait_Status::GONE;
    if (what == Wait_For::OUTPUT)
        return S().woken ? Wait_Status::WOKEN : Wait_Status::READY;
    ++S().calls.input_waits;
    if (S().interrupted_waits > 0) {
        --S().interrupted_waits;
        return Wait_Status::TIMEOUT;
    }
    if (S().hold_waits) {
        // timeout_ms is ignored while waits are held; this bound keeps a wait that nothing ends
        // from blocking for good.
        constexpr auto HANG_GUARD = std::chrono::seconds(10);
        const bool ended =
            S().changed.wait_for(lock, HANG_GUARD, [] { return S().woken || S().gone || !S().reads.empty(); });
        if (S().woken) {
            ++S().calls.waits_woken;
            return Wait_Status::WOKEN;
        }
        if (!ended)
            ++S().calls.waits_timed_out;
        // A hang-up during a held wait also gives READY; the read that follows reports GONE.
        return ended ? Wait_Status::READY : Wait_Status::TIMEOUT;
    }
    // The mutex is released while this blocks, so other threads can queue reads or signal the wake
    // meanwhile.
    const bool ended = S().changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                            [] { return S().woken || S().gone || !S().reads.empty(); });
    if (S().woken)
        return Wait_Status::WOKEN;
    if (S().gone)
        return Wait_Status::GONE;
    return ended ? Wait_Status::READY : Wait_Status::TIMEOUT;
}

// Serial_Write moves its bytes into written at once, so no output is left waiting.
int32_t Serial_Output_Drained(Serial_Handle) { return 1; }

Serial_Handle Wake_Create()
{
    std::lock_guard<std::mutex> lock(S().mutex);
    if (S().wake_fails)
        return SERIAL_INVALID;
    ++S().calls.wake_creates;
    // One flag serves every wake handle, so creating a wake also clears a signal given to an
    // earlier one.
    S().woken = false;
    return SCRIPT_WAKE;
}

void Wake_Signal(Serial_Handle)
{
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // Stays set until Wake_Create or Reset, so a Wake_Wait begun later returns at once.
        S().woken = true;
    }
    S().changed.notify_all();
}

Wait_Status Wake_Wait(Serial_Handle, int timeout_ms)
{
    std::unique_lock<std::mutex> lock(S().mutex);
    // Looks at the wake alone: queued input or a hang-up does not end this wait.
    return S().changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return S().woken; })
               ? Wait_Status::WOKEN
               : Wait_Status::TIMEOUT;
}

void Wake_Close(Serial_Handle)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().calls.wake_closes;
}
