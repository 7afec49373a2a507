// The serial ports a user can plug in or pair, as udev knows them, and a
// monitor that wakes when one comes or goes. No toolkit here: the window
// puts the monitor's descriptor under its own event loop.
#pragma once

#include <string>
#include <vector>

struct udev;
struct udev_monitor;

struct Port_Info {
    std::string device;      // "/dev/ttyUSB0"
    std::string name;        // "ttyUSB0"
    std::string description; // "FTDI FT232R USB UART"; empty when udev knows none
    std::string by_id;       // "/dev/serial/by-id/usb-FTDI_…", or empty
    std::string serial;      // the device's serial number, or empty
};

// Every tty with a real parent device (USB serial and CDC, Bluetooth
// rfcomm, UARTs), leaving out virtual terminals and the serial-core ports
// whose UART type reads unknown: the ttyS nodes a driver makes for hardware
// that is not there. Ordered by name, numbers by value (ttyUSB2 before
// ttyUSB10). Empty when udev cannot be asked.
std::vector<Port_Info> List_Serial_Ports();

// The device a port name stands for when it is none of Port_Names: on
// Linux a path (anything with a '/') as it is, a relative one from the
// current folder, and a bare device name in /dev ("ttyUSB0" gives
// "/dev/ttyUSB0"); on Windows the name as it is ("COM12").
std::string Named_Port_Path(const std::string &name);
// What PORT may be on this system, for a program's --help: one paragraph
// that ends in a newline.
extern const char Port_Forms_Help[];

// Whether another process holds device, and which when the system tells
// (pid 0 and an empty name when not): on Linux a live UUCP lock or an open
// descriptor found in /proc; Windows tells nothing without opening the
// port, so there it is always false.
bool Port_Held(const std::string &device, int &pid, std::string &name);

// Ordering of names with numbers in them: "ttyUSB2" before "ttyUSB10".
bool Port_Name_Less(const std::string &a, const std::string &b);

class Port_Monitor {
public:
    // Without udev (no netlink socket in a container) Fd() is -1 and the
    // list simply never changes.
    Port_Monitor();
    ~Port_Monitor();
    Port_Monitor(const Port_Monitor &) = delete;
    Port_Monitor &operator=(const Port_Monitor &) = delete;

    int Fd() const;
    // Reads every event waiting, without blocking; true when one was a tty
    // that came, went or changed.
    bool Take_Events();

private:
    udev *udev_ = nullptr;
    udev_monitor *monitor_ = nullptr;
};
