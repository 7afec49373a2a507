// The serial seam over Win32: overlapped ReadFile and WriteFile on
// \\.\COMn, opened with share mode 0, and a manual-reset event as the wake
// object. A port handle points at a Win_Port, which keeps the one read and
// the one write that may be in flight with their buffers.
#include "platform/serial_port.h"
#include "platform/serial_win32.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include <windows.h>

namespace {

constexpr DWORD READ_BUFFER_SIZE = 256;
constexpr DWORD WRITE_BUFFER_SIZE = 1024;
// A read completes once this long has passed after a byte with no byte
// following, or when its buffer is full; before the first byte it waits
// without limit. So a waiting receive worker costs nothing.
constexpr DWORD READ_INTERVAL_MS = 5;

struct Win_Port {
    HANDLE file = INVALID_HANDLE_VALUE;

    // Receive worker only.
    OVERLAPPED read_ov{};
    bool read_issued = false; // a ReadFile is in flight into read_buffer
    uint8_t read_buffer[READ_BUFFER_SIZE] = {};
    DWORD read_count = 0;     // bytes of the last completed read
    DWORD read_offset = 0;    // of those, already handed out

    // Transmit worker; write_issued is also read by Serial_Output_Drained
    // on the window's thread.
    OVERLAPPED write_ov{};
    std::atomic<bool> write_issued{false};
    uint8_t write_buffer[WRITE_BUFFER_SIZE] = {};
};

Win_Port *Port_Of(Serial_Handle handle) { return reinterpret_cast<Win_Port *>(handle); }
HANDLE Event_Of(Serial_Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// The one place where a Win32 error code of a transfer gets a meaning.
// An unplugged USB adapter answers with one of the "device" errors; wine
// ends a timed-out read with ERROR_TIMEOUT where Windows returns success
// with no bytes.
Io_Status Decode_Error(DWORD code)
{
    switch (code) {
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
        return Io_Status::WOULD_BLOCK;
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
    case ERROR_HANDLE_EOF:
        return Io_Status::GONE;
    default:
        return Io_Status::FAILED;
    }
}

// Hands out what the last completed read holds.
Io_Result Hand_Out(Win_Port &p, uint8_t *data, uint32_t size)
{
    const DWORD left = p.read_count - p.read_offset;
    const DWORD n = left < size ? left : size;
    std::memcpy(data, p.read_buffer + p.read_offset, n);
    p.read_offset += n;
    return {Io_Status::DONE, n};
}

// A read that completed with no bytes: with no total time-out set this only
// happens to a port whose far end is gone (a pseudo-terminal under wine), so
// it is not retried at once.
Io_Status Completed_Read(Win_Port &p, DWORD n)
{
    p.read_count = n;
    p.read_offset = 0;
    return n > 0 ? Io_Status::DONE : Io_Status::GONE;
}

// Starts a read into read_buffer. DONE when it completed at once, with the
// bytes waiting in the buffer; WOULD_BLOCK while it is in flight.
Io_Status Start_Read(Win_Port &p)
{
    DWORD n = 0;
    if (::ReadFile(p.file, p.read_buffer, READ_BUFFER_SIZE, &n, &p.read_ov))
        return Completed_Read(p, n);
    const DWORD code = ::GetLastError();
    if (code == ERROR_IO_PENDING) {
        p.read_issued = true;
        return Io_Status::WOULD_BLOCK;
    }
    return Decode_Error(code);
}

// Collects a read in flight without waiting for it.
Io_Status Finish_Read(Win_Port &p)
{
    DWORD n = 0;
    if (::GetOverlappedResult(p.file, &p.read_ov, &n, FALSE)) {
        p.read_issued = false;
        return Completed_Read(p, n);
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_IO_INCOMPLETE)
        return Io_Status::WOULD_BLOCK;
    p.read_issued = false;
    return Decode_Error(code);
}

// The write in flight: WOULD_BLOCK while it is, DONE once it is over (or
// none was), else what became of it.
Io_Status Finish_Write(Win_Port &p, BOOL wait)
{
    if (!p.write_issued.load(std::memory_order_relaxed))
        return Io_Status::DONE;
    DWORD n = 0;
    if (::GetOverlappedResult(p.file, &p.write_ov, &n, wait)) {
        p.write_issued.store(false, std::memory_order_release);
        return Io_Status::DONE;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_IO_INCOMPLETE)
        return Io_Status::WOULD_BLOCK;
    p.write_issued.store(false, std::memory_order_release);
    return Decode_Error(code);
}

// Waits for one of the events, the wake first so that it wins.
Wait_Status Wait_Events(HANDLE wake, HANDLE ready, int timeout_ms)
{
    const HANDLE events[2] = {wake, ready};
    const bool with_wake = wake != nullptr;
    const DWORD count = with_wake ? 2 : 1;
    const DWORD r = ::WaitForMultipleObjects(count, with_wake ? events : events + 1, FALSE,
                                             timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    if (r == WAIT_TIMEOUT)
        return Wait_Status::TIMEOUT;
    if (with_wake && r == WAIT_OBJECT_0)
        return Wait_Status::WOKEN;
    if (r == WAIT_OBJECT_0 + count - 1)
        return Wait_Status::READY;
    return Wait_Status::FAILED;
}

HANDLE Wake_Event(Serial_Handle wake) { return wake == SERIAL_INVALID ? nullptr : Event_Of(wake); }

void Free_Port(Win_Port *p)
{
    if (p->read_ov.hEvent != nullptr)
        ::CloseHandle(p->read_ov.hEvent);
    if (p->write_ov.hEvent != nullptr)
        ::CloseHandle(p->write_ov.hEvent);
    if (p->file != INVALID_HANDLE_VALUE)
        ::CloseHandle(p->file);
    delete p;
}

}  // namespace

Port_Error_Kind Port_Error_Kind_Of_System(uint32_t code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT:
        return Port_Error_Kind::NOT_FOUND;
    // Windows opens a COM port for one program at a time and refuses the
    // second with access denied: that is a port in use, not a right missing.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return Port_Error_Kind::BUSY;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return Port_Error_Kind::NO_PORT;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return Port_Error_Kind::NOT_A_TERMINAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_TOO_MANY_OPEN_FILES:
        return Port_Error_Kind::NO_RESOURCES;
    default:
        return Port_Error_Kind::OTHER;
    }
}

void Port_Error_Set_System(Port_Error &error, Port_Error_Kind kind, uint32_t code, const char *device)
{
    Port_Error_Set(error, kind, 0, device);
    error.system_code = code;
    if (code == 0 || (kind != Port_Error_Kind::OTHER && kind != Port_Error_Kind::LINE_REFUSED &&
                      kind != Port_Error_Kind::NO_RESOURCES))
        return;
    char words[96] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), words, sizeof words, nullptr);
    size_t len = n;
    // The system's words end in ".\r\n".
    while (len > 0 && (words[len - 1] == '\r' || words[len - 1] == '\n' || words[len - 1] == '.' ||
                       words[len - 1] == ' '))
        words[--len] = '\0';
    if (len > 0)
        std::snprintf(error.text, sizeof error.text, "%s (%s)", Port_Error_Kind_Text(kind), words);
    else
        std::snprintf(error.text, sizeof error.text, "%s (error %lu)", Port_Error_Kind_Text(kind),
                      static_cast<unsigned long>(code));
}

bool Serial_Device_Present(const char *path)
{
    if (path == nullptr)
        return false;
    // "\\.\COM7" names the device COM7; while it is plugged in, the
    // system maps that name to a driver's device.
    const char *name = std::strncmp(path, "\\\\.\\", 4) == 0 ? path + 4 : path;
    char target[512];
    return ::QueryDosDeviceA(name, target, sizeof target) != 0;
}

int32_t Serial_Device_Path(const char *port_name, char *path, size_t size)
{
    if (port_name == nullptr)
        return 0;
    int written = -1;
    if (std::strncmp(port_name, "\\\\.\\", 4) == 0) {
        written = std::snprintf(path, size, "%s", port_name);
    } else if (std::strncmp(port_name, "COM", 3) == 0 && port_name[3] >= '1' && port_name[3] <= '9') {
        // COM10 and above open only through the device namespace; COM1 to
        // COM9 take it as well.
        const char *digit = port_name + 3;
        while (*digit >= '0' && *digit <= '9')
            ++digit;
        if (*digit != '\0' || digit - port_name > 6)
            return 0;
        written = std::snprintf(path, size, "\\\\.\\%s", port_name);
    }
    return written >= 0 && static_cast<size_t>(written) < size ? 1 : 0;
}

Serial_Handle Serial_Open(const char *port_name, Port_Error &error)
{
    error = Port_Error{};
    char path[PORT_ERROR_DEVICE_SIZE];
    if (!Serial_Device_Path(port_name, path, sizeof path)) {
        Port_Error_Set(error, Port_Error_Kind::NO_PORT, 0, "");
        return SERIAL_INVALID;
    }
    // Share mode 0 is the lock: no second program can open the port while we
    // hold it, so there are no lock files to keep.
    const HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        Port_Error_Set_System(error, Port_Error_Kind_Of_System(code), code, path);
        return SERIAL_INVALID;
    }
    Win_Port *p = new (std::nothrow) Win_Port;
    if (p == nullptr) {
        ::CloseHandle(file);
        Port_Error_Set_System(error, Port_Error_Kind::NO_RESOURCES, ERROR_NOT_ENOUGH_MEMORY, path);
        return SERIAL_INVALID;
    }
    p->file = file;
    // Manual-reset, as overlapped I/O wants: ReadFile and WriteFile clear
    // them as they start.
    p->read_ov.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    p->write_ov.hEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (p->read_ov.hEvent == nullptr || p->write_ov.hEvent == nullptr) {
        const DWORD code = ::GetLastError();
        Free_Port(p);
        Port_Error_Set_System(error, Port_Error_Kind::NO_RESOURCES, code, path);
        return SERIAL_INVALID;
    }
    return reinterpret_cast<Serial_Handle>(p);
}

int32_t Serial_Configure(Serial_Handle port, Port_Error &error)
{
    Win_Port &p = *Port_Of(port);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(p.file, &dcb)) {
        Port_Error_Set_System(error, Port_Error_Kind::NOT_A_TERMINAL, ::GetLastError(), "");
        return 0;
    }
    // Binary and raw: XON/XOFF would swallow 0x11 and 0x13, which are data
    // here, and an error must not abort the transfers in flight. RTS/CTS and
    // DTR stay as the port has them.
    dcb.BaudRate = LINE_BAUD;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(p.file, &dcb)) {
        Port_Error_Set_System(error, Port_Error_Kind::LINE_REFUSED, ::GetLastError(), "");
        return 0;
    }
    // Reads wait for their first byte and then end at a gap; writes have no
    // time limit (the transmit worker bounds its own waits).
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = READ_INTERVAL_MS;
    if (!::SetCommTimeouts(p.file, &timeouts)) {
        Port_Error_Set_System(error, Port_Error_Kind::LINE_REFUSED, ::GetLastError(), "");
        return 0;
    }
    return 1;
}

void Serial_Close(Serial_Handle port)
{
    Win_Port *p = Port_Of(port);
    // Output still queued would hold the close; transfers in flight end now.
    // Output that has drained is not purged: under wine the far end may be a
    // pseudo-terminal that still holds it.
    const DWORD output = Serial_Output_Drained(port) == 1 ? 0 : PURGE_TXABORT | PURGE_TXCLEAR;
    ::PurgeComm(p->file, output | PURGE_RXABORT | PURGE_RXCLEAR);
    ::CancelIoEx(p->file, nullptr);
    // The buffers must outlive the transfers that write into them.
    DWORD n = 0;
    if (p->read_issued)
        ::GetOverlappedResult(p->file, &p->read_ov, &n, TRUE);
    Finish_Write(*p, TRUE);
    Free_Port(p);
}

Io_Result Serial_Read(Serial_Handle port, uint8_t *data, uint32_t size)
{
    Win_Port &p = *Port_Of(port);
    if (p.read_offset < p.read_count)
        return Hand_Out(p, data, size);
    const Io_Status s = p.read_issued ? Finish_Read(p) : Start_Read(p);
    if (s != Io_Status::DONE)
        return {s, 0};
    return Hand_Out(p, data, size);
}

Io_Result Serial_Write(Serial_Handle port, const uint8_t *data, uint32_t size)
{
    Win_Port &p = *Port_Of(port);
    const Io_Status before = Finish_Write(p, FALSE);
    if (before != Io_Status::DONE)
        return {before, 0};
    const DWORD n = size < WRITE_BUFFER_SIZE ? size : WRITE_BUFFER_SIZE;
    std::memcpy(p.write_buffer, data, n);
    DWORD written = 0;
    if (::WriteFile(p.file, p.write_buffer, n, &written, &p.write_ov))
        return {Io_Status::DONE, written};
    const DWORD code = ::GetLastError();
    if (code == ERROR_IO_PENDING) {
        // The bytes are ours now, in write_buffer: the port has taken them
        // as a driver's queue would, and Serial_Output_Drained waits for them.
        p.write_issued.store(true, std::memory_order_release);
        return {Io_Status::DONE, n};
    }
    return {Decode_Error(code), 0};
}

// One overlapped write per port, owned by the transmit worker.
Io_Result Serial_Write_Now(Serial_Handle, const uint8_t *, uint32_t) { return {Io_Status::WOULD_BLOCK, 0}; }

Wait_Status Serial_Wait(Serial_Handle port, Wait_For what, Serial_Handle wake, int timeout_ms)
{
    Win_Port &p = *Port_Of(port);
    if (what == Wait_For::OUTPUT) {
        if (!p.write_issued.load(std::memory_order_relaxed))
            return Wait_Status::READY;
        return Wait_Events(Wake_Event(wake), p.write_ov.hEvent, timeout_ms);
    }
    if (p.read_offset < p.read_count)
        return Wait_Status::READY;
    if (!p.read_issued) {
        switch (Start_Read(p)) {
        case Io_Status::DONE:
            return Wait_Status::READY;
        case Io_Status::WOULD_BLOCK:
            break;
        case Io_Status::GONE:
            return Wait_Status::GONE;
        case Io_Status::FAILED:
            return Wait_Status::FAILED;
        }
        // A read that timed out at once (wine) is not in flight: nothing to
        // wait on but the wake.
        if (!p.read_issued)
            return Wake_Wait(wake, timeout_ms);
    }
    return Wait_Events(Wake_Event(wake), p.read_ov.hEvent, timeout_ms);
}

int32_t Serial_Output_Drained(Serial_Handle port)
{
    Win_Port &p = *Port_Of(port);
    // A write in flight whose event is set has reached the driver; its
    // completion is collected by the transmit worker.
    if (p.write_issued.load(std::memory_order_acquire) &&
        ::WaitForSingleObject(p.write_ov.hEvent, 0) != WAIT_OBJECT_0)
        return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(p.file, &errors, &status))
        return Decode_Error(::GetLastError()) == Io_Status::GONE ? -1 : 1;
    return status.cbOutQue == 0 ? 1 : 0;
}

Serial_Handle Wake_Create()
{
    const HANDLE event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event == nullptr ? SERIAL_INVALID : reinterpret_cast<Serial_Handle>(event);
}

void Wake_Signal(Serial_Handle wake) { ::SetEvent(Event_Of(wake)); }

Wait_Status Wake_Wait(Serial_Handle wake, int timeout_ms)
{
    if (wake == SERIAL_INVALID) {
        ::Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
        return Wait_Status::TIMEOUT;
    }
    const DWORD r = ::WaitForSingleObject(Event_Of(wake), timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    return r == WAIT_OBJECT_0 ? Wait_Status::WOKEN : Wait_Status::TIMEOUT;
}

void Wake_Close(Serial_Handle wake) { ::CloseHandle(Event_Of(wake)); }
