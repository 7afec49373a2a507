// A full disk for the length of a scope: the process may not grow a file
// past a few bytes (RLIMIT_FSIZE), and the signal that would kill it for
// trying is ignored, so writes come back short as on a full disk. Works for
// root too, which file permissions would not stop.
#pragma once

#include <csignal>
#include <stdexcept>

#include <sys/resource.h>

class Full_Disk {
public:
    explicit Full_Disk(rlim_t bytes = 100)
    {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
            throw std::runtime_error("getrlimit failed");
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            throw std::runtime_error("setrlimit failed");
    }
    ~Full_Disk()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    Full_Disk(const Full_Disk &) = delete;
    Full_Disk &operator=(const Full_Disk &) = delete;

private:
    rlimit saved_{};
    void (*saved_handler_)(int) = nullptr;
};
