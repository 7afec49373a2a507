// The port list and the hot-plug monitor over libudev.
#include "platform/port_list.h"

#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/port_lock.h"

namespace {

const char *Property(udev_device *device, const char *key)
{
    const char *value = udev_device_get_property_value(device, key);
    return value && value[0] != '\0' ? value : nullptr;
}

const char *Attribute(udev_device *device, const char *key)
{
    const char *value = device ? udev_device_get_sysattr_value(device, key) : nullptr;
    return value && value[0] != '\0' ? value : nullptr;
}

// udev's *_ENC values escape blanks and the like as \xHH.
std::string Decode(const char *text)
{
    std::string decoded;
    for (const char *c = text; *c; ++c) {
        if (c[0] == '\\' && c[1] == 'x' && std::isxdigit(static_cast<unsigned char>(c[2])) &&
            std::isxdigit(static_cast<unsigned char>(c[3]))) {
            const char hex[] = {c[2], c[3], '\0'};
            decoded += static_cast<char>(std::strtol(hex, nullptr, 16));
            c += 3;
        } else {
            decoded += *c;
        }
    }
    return decoded;
}

std::string Underscores_To_Blanks(const char *text)
{
    std::string value = text;
    std::replace(value.begin(), value.end(), '_', ' ');
    return value;
}

// Many USB strings are padded with blanks to a fixed length, at either end.
std::string Without_Padding(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What the device calls itself first, then the USB ID database's words,
// then the sysfs strings of the USB device (udev's database may be missing,
// as in a container).
std::string Name_Part(udev_device *device, udev_device *usb, const char *encoded, const char *from_database,
                      const char *plain, const char *usb_attribute)
{
    // A source that holds only padding says nothing: the next one is asked.
    std::string part;
    if (const char *value = Property(device, encoded))
        part = Without_Padding(Decode(value));
    if (const char *value = Property(device, from_database); part.empty() && value)
        part = Without_Padding(value);
    if (const char *value = Property(device, plain); part.empty() && value)
        part = Without_Padding(Underscores_To_Blanks(value));
    if (const char *value = Attribute(usb, usb_attribute); part.empty() && value)
        part = Without_Padding(Decode(value));
    return part;
}

std::string By_Id_Link(udev_device *device)
{
    static const char by_id[] = "/dev/serial/by-id/";
    if (const char *links = Property(device, "DEVLINKS")) {
        const char *start = std::strstr(links, by_id);
        if (start) {
            const char *end = std::strchr(start, ' ');
            return end ? std::string(start, end) : std::string(start);
        }
    }
    udev_list_entry *entry;
    udev_list_entry_foreach(entry, udev_device_get_devlinks_list_entry(device))
    {
        const char *link = udev_list_entry_get_name(entry);
        if (std::strncmp(link, by_id, sizeof by_id - 1) == 0)
            return link;
    }
    return {};
}

bool Listed(udev_device *device, const char *name)
{
    if (!udev_device_get_devnode(device))
        return false;
    // Bluetooth ports may have no parent until they are bound.
    if (std::strncmp(name, "rfcomm", 6) == 0)
        return true;
    if (!udev_device_get_parent(device))
        return false; // virtual: consoles, ttyprintk
    // Serial-core ports say their UART type; 0 is PORT_UNKNOWN.
    const char *type = Attribute(device, "type");
    return !(type && std::strcmp(type, "0") == 0);
}

Port_Info Info_Of(udev_device *device, const char *name)
{
    Port_Info info;
    info.device = udev_device_get_devnode(device);
    info.name = name;
    udev_device *usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
    const std::string vendor =
        Name_Part(device, usb, "ID_VENDOR_ENC", "ID_VENDOR_FROM_DATABASE", "ID_VENDOR", "manufacturer");
    const std::string model =
        Name_Part(device, usb, "ID_MODEL_ENC", "ID_MODEL_FROM_DATABASE", "ID_MODEL", "product");
    info.description = vendor;
    if (!model.empty())
        info.description += (vendor.empty() ? "" : " ") + model;
    if (info.description.empty() && std::strncmp(name, "rfcomm", 6) == 0)
        info.description = "Bluetooth serial port";
    info.by_id = By_Id_Link(device);
    if (const char *serial = Property(device, "ID_SERIAL_SHORT"))
        info.serial = serial;
    else if (const char *serial = Attribute(usb, "serial"))
        info.serial = serial;
    return info;
}

} // namespace


std::vector<Port_Info> List_Serial_Ports()
{
    std::vector<Port_Info> ports;
    udev *context = udev_new();
    if (!context)
        return ports;
    udev_enumerate *enumerate = udev_enumerate_new(context);
    if (enumerate && udev_enumerate_add_match_subsystem(enumerate, "tty") >= 0 &&
        udev_enumerate_scan_devices(enumerate) >= 0) {
        udev_list_entry *entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            udev_device *device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            const char *name = udev_device_get_sysname(device);
            if (name && Listed(device, name))
                ports.push_back(Info_Of(device, name));
            udev_device_unref(device);
        }
    }
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    std::sort(ports.begin(), ports.end(),
              [](const Port_Info &a, const Port_Info &b) { return Port_Name_Less(a.name, b.name); });
    return ports;
}

Port_Monitor::Port_Monitor()
{
    udev_ = udev_new();
    if (!udev_)
        return;
    // "udev": the events after udev has made the by-id links, not the
    // kernel's raw ones before.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
}

Port_Monitor::~Port_Monitor()
{
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
}

int Port_Monitor::Fd() const { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

bool Port_Monitor::Take_Events()
{
    if (!monitor_)
        return false;
    bool any = false;
    // The monitor's socket does not block: null once it is empty.
    while (udev_device *device = udev_monitor_receive_device(monitor_)) {
        any = true;
        udev_device_unref(device);
    }
    return any;
}

const char Port_Forms_Help[] = R"(PORT is COM1 to COM9 (the device named by $DORIRIVI_COMn, else /dev/ttyS0 to
/dev/ttyS8), a device name such as ttyUSB0, or a path (anything with a '/')
such as /dev/serial/by-id/usb-..., /dev/pts/3 or ./booster.
)";

std::string Named_Port_Path(const std::string &name)
{
    // Any '/' makes it a path: only a bare name is looked for in /dev. A
    // relative path ("./fifo") is taken from the current folder, since the
    // serial layer opens absolute paths only.
    if (name.find('/') == std::string::npos)
        return "/dev/" + name;
    if (name[0] == '/')
        return name;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here))
        return name;
    return std::string(here) + "/" + (name.rfind("./", 0) == 0 ? name.substr(2) : name);
}

bool Port_Held(const std::string &device, int &pid, std::string &name)
{
    char path[PATH_MAX];
    if (!Port_Device_Path(device.c_str(), path, sizeof path))
        return false;
    Port_Holder holder;
    // A lock's place that holds no lock file keeps the port from being
    // opened: busy, with no holder to name.
    if (Port_Lock_Check(Port_Lock_Folder(), path, holder) == Port_Lock::FREE && !Port_Holder_Find(path, holder))
        return false;
    pid = holder.pid;
    name = holder.name;
    return true;
}
