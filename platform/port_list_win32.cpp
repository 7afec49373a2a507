// The serial ports Windows knows, from SetupAPI's Ports class: every COM
// port with its friendly name ("USB Serial Port (COM7)"). Hot-plug reaches a
// window as WM_DEVICECHANGE, so the monitor here has nothing to watch.
#include "platform/port_list.h"

#include <algorithm>

#include <windows.h>
#include <devguid.h>
#include <setupapi.h>

namespace {

std::string Registry_Text(HKEY key, const char *value)
{
    char text[256] = {};
    DWORD type = 0;
    // One byte less than the zero-filled buffer, since a registry string may be stored without its
    // NUL: the last byte then ends it. A value over 255 bytes fails the query and gives an empty
    // string.
    DWORD size = sizeof text - 1;
    if (::RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return text;
}

std::string Friendly_Name(HDEVINFO set, SP_DEVINFO_DATA &device)
{
    char text[256] = {};
    DWORD type = 0;
    // A device with no friendly name gives an empty description, and its port is still listed.
    if (!::SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME, &type,
                                             reinterpret_cast<BYTE *>(text), sizeof text - 1, nullptr) ||
        type != REG_SZ)
        return {};
    return text;
}

}  // namespace

std::vector<Port_Info> List_Serial_Ports()
{
    std::vector<Port_Info> ports;
    // DIGCF_PRESENT leaves out ports that were installed once but are not plugged in now.
    const HDEVINFO set = ::SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    // SetupAPI checks this size: unset, the first enumeration call fails and the list stays empty.
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        // A missing PortName comes back empty and drops out at the COM test below.
        const std::string name = Registry_Text(key, "PortName");
        ::RegCloseKey(key);
        // The Ports class also holds printer ports (LPT1).
        if (name.compare(0, 3, "COM") != 0)
            continue;
        Port_Info port;
        port.name = name;
        port.device = "\\\\.\\" + name;
        port.description = Friendly_Name(set, device);
        ports.push_back(std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    std::sort(ports.begin(), ports.end(),
              [](const Port_Info &a, const Port_Info &b) { return Port_Name_Less(a.name, b.name); });
    return ports;
}

Port_Monitor::Port_Monitor() = default;
Port_Monitor::~Port_Monitor() = default;
int Port_Monitor::Fd() const { return -1; }
bool Port_Monitor::Take_Events() { return false; }

const char Port_Forms_Help[] = R"(PORT is COM1 to COM9, any other COM port such as COM12, or a device path
such as \\.\COM12.
)";

std::string Named_Port_Path(const std::string &name) { return name; }

bool Port_Held(const std::string &, int &pid, std::string &name)
{
    // Cleared even though the answer is false, so the caller keeps no holder from an earlier call.
    pid = 0;
    name.clear();
    return false;
}
