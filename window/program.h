// The program entry, callable from tests with a hook that runs once the
// window is shown.
#pragma once

#include <QIcon>

#include <functional>

class TForm1;

// The program's icon in every size drawn for it, for the window and the menu.
QIcon Program_Icon();
int Program_Entry(int argc, char **argv, const std::function<void(TForm1 &)> &started = {});

// Hands the device link the serial channel: its port operations and bytes.
void Bind_Link_To_Channel();
