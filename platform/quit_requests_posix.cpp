#include "platform/quit_requests.h"

#include <cerrno>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One pipe for the process: a handler has nowhere else to find it.
int Quit_Pipe[2] = {-1, -1};
const int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

void On_Quit_Signal(int)
{
    // The code the signal interrupted may be about to read errno.
    const int saved = errno;
    const char quit = 'q';
    (void)!::write(Quit_Pipe[1], &quit, 1);
    errno = saved;
}

} // namespace

Quit_Requests::Quit_Requests()
{
    static_assert(std::size(QUIT_SIGNALS) == SIGNAL_COUNT);
    if (Quit_Pipe[0] < 0 && ::pipe2(Quit_Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = On_Quit_Signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        ::sigaction(QUIT_SIGNALS[i], &action, &before_[i]);
    installed_ = true;
}

Quit_Requests::~Quit_Requests()
{
    if (installed_)
        for (int i = 0; i < SIGNAL_COUNT; ++i)
            ::sigaction(QUIT_SIGNALS[i], &before_[i], nullptr);
}

int Quit_Requests::Wait_Handle() const { return Quit_Pipe[0]; }

bool Quit_Requests::Take()
{
    bool came = false;
    char drained[16];
    while (::read(Quit_Pipe[0], drained, sizeof drained) > 0)
        came = true;
    return came;
}
