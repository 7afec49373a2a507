// The device's view of the line: request frames as the program sends them,
// and the status and settings frames a booster answers with.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

struct Request {
    std::vector<uint8_t> payload; // un-escaped, command letter first
    std::chrono::steady_clock::time_point at;
    char Letter() const { return payload.empty() ? '\0' : static_cast<char>(payload[0]); }
};

class Wire_Reader {
public:
    explicit Wire_Reader(int fd) : fd_(fd) {}

    // The next complete request, or an empty one after timeout_ms of silence.
    Request Next(int timeout_ms = 3000)
    {
        while (true) {
            if (Request r; Take(r))
                return r;
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN))
                return {};
            uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                return {};
            const auto now = std::chrono::steady_clock::now();
            for (ssize_t i = 0; i < n; ++i)
                bytes_.push_back({buf[i], now});
        }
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
    std::vector<Byte> bytes_;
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
