// Standard error caught for a test: while the capture lives, what the code
// under test prints goes into a pipe instead of the terminal.
#pragma once

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

class Stderr_Capture {
public:
    Stderr_Capture()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0)
            ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~Stderr_Capture() { Restore(); }
    std::string Text()
    {
        Restore();
        std::string text;
        char chunk[256];
        ssize_t n;
        while ((n = ::read(pipe_[0], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
        return text;
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(pipe_[1]);
        saved_ = -1;
    }
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};
