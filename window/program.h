// The program entry, callable from tests with a hook that runs once the
// window is shown.
#pragma once

#include <QIcon>

#include <functional>
#include <memory>

#include "platform/quit_requests.h"

class QSocketNotifier;
class TForm1;

// While it lives, SIGTERM (a logout, kill), SIGINT (Ctrl+C in a terminal)
// and SIGHUP close the window as the operator would, so the port is let go
// and its lock file removed; left to their default they would end the
// process on the spot.
class Quit_Signals {
public:
    explicit Quit_Signals(TForm1 &form);
    ~Quit_Signals();
    Quit_Signals(const Quit_Signals &) = delete;
    Quit_Signals &operator=(const Quit_Signals &) = delete;

private:
    Quit_Requests requests_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The text cursor stops blinking this long after the last key or click, as
// it does on GTK desktops: a blinking caret wakes an idle program twice a
// second.
constexpr int CARET_REST_MS = 10000;

// The program's icon in every size drawn for it, for the window and the menu.
QIcon Program_Icon();
int Program_Entry(int argc, char **argv, const std::function<void(TForm1 &)> &started = {});

#include "core/session.h"
