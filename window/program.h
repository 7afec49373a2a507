// The program entry, callable from tests with a hook that runs once the
// window is shown.
#pragma once

#include <functional>

class TForm1;

int Program_Entry(int argc, char **argv, const std::function<void(TForm1 &)> &started = {});
