// The process's time zone for a scope, whatever the machine's is.
#pragma once

#include <optional>
#include <string>

// POSIX TZ, as "CET-1": the sign is the opposite of the offset's.
void Set_Time_Zone(const std::optional<std::string> &tz);

class Time_Zone {
public:
    explicit Time_Zone(const char *tz);
    ~Time_Zone() { Set_Time_Zone(saved_); }
    Time_Zone(const Time_Zone &) = delete;
    Time_Zone &operator=(const Time_Zone &) = delete;

private:
    std::optional<std::string> saved_;
};
