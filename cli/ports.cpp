/*
 * Collects the serial ports a user can name, first the program's own port names and then those the
 * system lists, and prints them as text or JSON. Cli_Ports asks who holds each device while it
 * builds the list, so Print_Ports shows the state of that moment.
 */
#include "cli/ports.h"

#include "cli/json.h"
#include "core/port_names.h"
#include "platform/port_list.h"
#include "platform/serial_port.h"

namespace {

// Needs the device to be filled in first; an entry without one is not asked about.
void Find_Holder(Cli_Port &port)
{
    if (!port.device.empty())
        port.held = Port_Held(port.device, port.holder_pid, port.holder_name);
}

} // namespace

std::vector<Cli_Port> Cli_Ports()
{
    std::vector<Cli_Port> ports;
    // Starts at 1, so entry 0 of Port_Names is not listed.
    for (int k = 1; k < PORT_NAME_COUNT; ++k) {
        Cli_Port port;
        port.name = Port_Names[k];
        char path[PORT_ERROR_DEVICE_SIZE];
        // A name with no device path is still listed, with its device left empty.
        if (Serial_Device_Path(Port_Names[k], path, sizeof path))
            port.device = path;
        Find_Holder(port);
        ports.push_back(port);
    }
    for (const Port_Info &info : List_Serial_Ports()) {
        Cli_Port port;
        port.name = info.name;
        port.device = info.device;
        port.description = info.description;
        port.by_id = info.by_id;
        Find_Holder(port);
        ports.push_back(port);
    }
    return ports;
}

void Print_Ports(std::FILE *out, const std::vector<Cli_Port> &ports, bool json)
{
    for (const Cli_Port &port : ports) {
        // One object per line, with empty members kept; the text form leaves out an empty
        // description or by_id.
        if (json) {
            Json_Line line;
            line["name"] = port.name;
            line["device"] = port.device;
            line["description"] = port.description;
            line["by_id"] = port.by_id;
            line["held"] = port.held;
            line["holder_pid"] = port.holder_pid;
            line["holder_name"] = port.holder_name;
            std::fprintf(out, "%s\n", Line_Of(line).c_str());
            continue;
        }
        std::string text = port.name + "  " + port.device;
        if (!port.description.empty())
            text += "  " + port.description;
        if (!port.by_id.empty())
            text += "  " + port.by_id;
        // A holder with PID 812 and no name gives "busy (a program, PID 812)"; without a positive
        // PID it is just "busy".
        if (port.held)
            text += port.holder_pid > 0 ? "  busy (" + (port.holder_name.empty() ? std::string("a program") : port.holder_name) +
                                              ", PID " + std::to_string(port.holder_pid) + ")"
                                        : std::string("  busy");
        std::fprintf(out, "%s\n", text.c_str());
    }
}
