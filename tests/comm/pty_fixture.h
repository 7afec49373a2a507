// A pseudo-terminal standing in for the device. The test holds the master
// (the device's end of the cable) and a slave descriptor of its own, and
// points DORIRIVI_COMn at the slave so Comm_Open("COMn") opens it.
//
// The held slave descriptor keeps the pair alive when the program side
// closes: without it the master would read EIO between a Comm_Close and the
// next Comm_Open. It is never read from, so it takes no bytes from the
// workers; use it for tcgetattr, tcflow and the like.
//
// Free of GoogleTest so benchmarks and tools can use it too.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

class Pty_Device {
public:
    explicit Pty_Device(int com_number = 3) : env_name_("DORIRIVI_COM" + std::to_string(com_number))
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("pty: cannot create a pseudo-terminal");
        const char *name = ::ptsname(master_);
        if (name == nullptr)
            throw std::runtime_error("pty: no slave name");
        slave_path_ = name;
        slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("pty: cannot open " + slave_path_);
        termios tio;
        ::tcgetattr(slave_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
        ::setenv(env_name_.c_str(), slave_path_.c_str(), 1);
    }

    ~Pty_Device()
    {
        ::unsetenv(env_name_.c_str());
        if (slave_ >= 0) {
            ::tcflow(slave_, TCOON);
            ::close(slave_);
        }
        Hang_Up();
    }

    Pty_Device(const Pty_Device &) = delete;
    Pty_Device &operator=(const Pty_Device &) = delete;

    const std::string &Slave_Path() const { return slave_path_; }
    int Slave() const { return slave_; }
    int Master() const { return master_; }

    // The device sends bytes to the program.
    void Send(const std::vector<uint8_t> &bytes) const
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                throw std::runtime_error("pty: write to master failed");
            if (n > 0)
                done += static_cast<size_t>(n);
        }
    }

    // What the program sent: reads until count bytes have come or timeout_ms
    // pass with nothing more arriving.
    std::vector<uint8_t> Receive(size_t count, int timeout_ms = 2000) const
    {
        std::vector<uint8_t> out;
        uint8_t buf[256];
        while (out.size() < count) {
            pollfd p = {master_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN))
                break;
            const size_t want = std::min(sizeof buf, count - out.size());
            const ssize_t n = ::read(master_, buf, want);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // Holds or releases the program's output, as flow control would.
    void Hold_Output(bool hold) const { ::tcflow(slave_, hold ? TCOOFF : TCOON); }

    // The device goes away: the program's side reads end of file or EIO and
    // polls as hung up from now on.
    void Hang_Up()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    std::string env_name_;
    std::string slave_path_;
    int master_ = -1;
    int slave_ = -1;
};

// Polls cond every few milliseconds until it holds or timeout_ms pass.
template <typename Cond>
bool Wait_Until(Cond cond, int timeout_ms = 2000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(2000);
    }
    return true;
}
