/*
 * Puts together the two menu texts that depend on values of the moment, the intro above a load's
 * preview and the About box, by plain concatenation without any state.
 */
#include "core/menu_texts.h"

#include "core/layout.h"
#include "platform/serial_port.h"

std::string Load_Preview_Intro(const std::string &file_name, bool changes)
{
    return "Settings from " + file_name + "." +
           (changes ? "\nThese will change; the device then stores them and sends them back to be checked."
                    : "\nNo setting changes: the device already has every one of them. Applying stores them and "
                      "reads them back.");
}

std::string About_Text(const std::string &version, const std::string &revision, const std::string &port_name,
                       const std::string &device, uint32_t malformed)
{
    // An empty revision alone decides "not connected"; the port is named either way, and an empty
    // device drops its parentheses too.
    return "Doririvi Manager\nVersion " + version + ", revision " + Program_Revision + "\n\nConnected device: " +
           (revision.empty() ? std::string("not connected") : revision) + "\nPort: " + port_name +
           (device.empty() ? std::string() : " (" + device + ")") + "\nLine: " + std::to_string(LINE_BAUD) +
           " baud, 8 data bits, no parity, 1 stop bit\nStatus frames not whole (shown, not recorded): " +
           std::to_string(malformed);
}
