// The far end of a COM port under wine: a pseudo-terminal whose slave is
// linked into the wine prefix as comN, echoing every byte back. The bytes
// FF 00 'H' hang it up: the master closes, and a second later a new
// pseudo-terminal takes the link, as an adapter plugged in again would.
// A Linux program, built by the test wrapper with the host compiler.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Pty {
    int master = -1;
    int slave = -1; // held open so the master never reads EIO before wine opens
};

bool Open_Pty(Pty &pty, const std::string &link)
{
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0)
        return false;
    const char *name = ::ptsname(pty.master);
    pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0)
        return false;
    termios tio;
    ::tcgetattr(pty.slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(pty.slave, TCSANOW, &tio);
    // Renamed into place, so wine never finds the link half made.
    const std::string temporary = link + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0)
        return false;
    return true;
}

void Close_Pty(Pty &pty)
{
    ::close(pty.master);
    ::close(pty.slave);
    pty = Pty{};
}

volatile std::sig_atomic_t stop = 0;
void On_Signal(int) { stop = 1; }

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pty_peer LINK\n");
        return 2;
    }
    const std::string link = argv[1];
    std::signal(SIGTERM, On_Signal);
    std::signal(SIGINT, On_Signal);
    Pty pty;
    if (!Open_Pty(pty, link)) {
        std::perror("pty_peer");
        return 1;
    }
    int marks = 0; // how much of FF 00 'H' the last bytes matched
    while (!stop) {
        pollfd fd = {pty.master, POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0)
            continue;
        unsigned char buffer[512];
        const ssize_t n = ::read(pty.master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char byte = buffer[i];
            marks = (marks == 0 && byte == 0xFF) ? 1 : (marks == 1 && byte == 0x00) ? 2 : (marks == 2 && byte == 'H') ? 3 : (byte == 0xFF ? 1 : 0);
            if (marks == 3) {
                Close_Pty(pty);
                ::sleep(1);
                if (!Open_Pty(pty, link)) {
                    std::perror("pty_peer");
                    return 1;
                }
                marks = 0;
                break;
            }
            while (::write(pty.master, &byte, 1) < 0 && errno == EINTR) {
            }
        }
    }
    ::unlink(link.c_str());
    return 0;
}
