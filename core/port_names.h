// ComboBox1's first items, in order: "NONE" and COM1 to COM9. A connect
// opens the entry at the box's item index; the ports found on the system
// are listed after them.
#pragma once

constexpr int PORT_NAME_COUNT = 10;
inline constexpr const char *Port_Names[PORT_NAME_COUNT] = {"NONE", "COM1", "COM2", "COM3", "COM4",
                                                            "COM5", "COM6", "COM7", "COM8", "COM9"};
constexpr int INITIAL_PORT_INDEX = 3; // "COM3"
