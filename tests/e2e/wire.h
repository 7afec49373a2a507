// The device's view of the line: request frames as the program sends them,
// and the status and settings frames a booster answers with.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

struct Request {
    std::vector<uint8_t> payload; // un-escaped, command letter first
    std::chrono::steady_clock::time_point at;
    char Letter() const { return payload.empty() ? '\0' : static_cast<char>(payload[0]); }
};

// Reads the line in a thread of its own, so each byte is stamped when it
// arrives, not when a busy test thread gets round to reading it. Destroy the
// reader before the descriptor it reads is closed.
class Wire_Reader {
public:
    explicit Wire_Reader(int fd) : fd_(fd), wake_(::eventfd(0, EFD_CLOEXEC)), thread_([this] { Run(); }) {}

    ~Wire_Reader()
    {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(wake_);
    }

    Wire_Reader(const Wire_Reader &) = delete;
    Wire_Reader &operator=(const Wire_Reader &) = delete;

    // The next complete request, or an empty one after timeout_ms of silence.
    Request Next(int timeout_ms = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Request r;
        while (!Take(r)) {
            const size_t seen = bytes_.size();
            if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return bytes_.size() != seen; }))
                return {};
        }
        return r;
    }

    // The letters of all requests that arrive within timeout_ms of each other.
    std::string Letters(int timeout_ms = 500)
    {
        std::string letters;
        for (Request r = Next(timeout_ms); r.Letter(); r = Next(timeout_ms))
            letters += r.Letter();
        return letters;
    }

private:
    struct Byte {
        uint8_t value;
        std::chrono::steady_clock::time_point at;
    };

    void Run()
    {
        bool hung_up = false;
        while (true) {
            pollfd p[2] = {{wake_, POLLIN, 0}, {fd_, POLLIN, 0}};
            // A master whose slave side is closed reports a hang-up until the
            // program opens the port again: then only look now and then.
            const int n = ::poll(p, hung_up ? 1 : 2, hung_up ? 20 : -1);
            if (n < 0 && errno != EINTR)
                return;
            if (p[0].revents & POLLIN)
                return;
            hung_up = false;
            if (n <= 0 || !(p[1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            uint8_t buf[256];
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            const auto now = std::chrono::steady_clock::now();
            if (got <= 0) {
                hung_up = got == 0 || (errno != EINTR && errno != EAGAIN);
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            for (ssize_t i = 0; i < got; ++i)
                bytes_.push_back({buf[i], now});
            arrived_.notify_all();
        }
    }

    bool Take(Request &r)
    {
        size_t start = 0;
        while (start < bytes_.size() && bytes_[start].value != 0xFD)
            ++start;
        size_t end = start;
        while (end < bytes_.size() && bytes_[end].value != 0xFE)
            ++end;
        if (end >= bytes_.size())
            return false;
        // FD 00 00 payload FE; F0 x stands for x | F0.
        for (size_t i = start + 3; i < end; ++i) {
            uint8_t b = bytes_[i].value;
            if (b == 0xF0 && i + 1 < end)
                b = bytes_[++i].value | 0xF0;
            r.payload.push_back(b);
        }
        r.at = bytes_[end].at;
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(end) + 1);
        return true;
    }

    int fd_;
    int wake_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Byte> bytes_;
    std::thread thread_; // last: starts once everything above exists
};

// tenths pairs: tenths byte first, then whole units.
inline std::vector<uint8_t> Status_Frame(uint8_t status, std::vector<uint8_t> pairs)
{
    std::vector<uint8_t> f{0xFD, status, 0x00, 'B'};
    f.insert(f.end(), pairs.begin(), pairs.end());
    f.push_back(0xFE);
    return f;
}

inline std::vector<uint8_t> Settings_Frame(std::vector<uint8_t> indices, uint8_t switches, std::string revision)
{
    std::vector<uint8_t> f{0xFD, 0x00, 0x00, 'U'};
    f.insert(f.end(), indices.begin(), indices.end());
    f.push_back(switches);
    f.push_back(0);
    f.insert(f.end(), {1, 20, 2, 7}); // peak 20.1, average 7.2
    revision.resize(10, '\0');
    f.insert(f.end(), revision.begin(), revision.end());
    f.push_back(0xFE);
    return f;
}
