// doririvi-cli ports: what the window's port list offers, as text or JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct Cli_Port {
    std::string name, device, description, by_id;
    bool held = false;
    int holder_pid = 0;
    std::string holder_name;
};

// COM1 to COM9 with the device each stands for, then the system's ports.
std::vector<Cli_Port> Cli_Ports();
void Print_Ports(std::FILE *out, const std::vector<Cli_Port> &ports, bool json);
