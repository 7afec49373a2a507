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
