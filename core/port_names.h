// ComboBox1's first items, in order: "NONE" and COM1 to COM9. A connect
// opens the entry at the box's item index; the ports found on the system
// are listed after them.
#pragma once

#include <string_view>

constexpr int PORT_NAME_COUNT = 10;
inline constexpr const char *Port_Names[PORT_NAME_COUNT] = {"NONE", "COM1", "COM2", "COM3", "COM4",
                                                            "COM5", "COM6", "COM7", "COM8", "COM9"};
constexpr int INITIAL_PORT_INDEX = 3; // "COM3"

// A port named by the operator (--port, the remembered port) as one of
// ComboBox1's first items, whatever its case; -1 when it is none of them.
constexpr int Port_Name_Index(std::string_view name)
{
    for (int k = 0; k < PORT_NAME_COUNT; ++k) {
        const std::string_view item = Port_Names[k];
        bool same = item.size() == name.size();
        for (size_t i = 0; same && i < item.size(); ++i) {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
            same = c == item[i];
        }
        if (same)
            return k;
    }
    return -1;
}
