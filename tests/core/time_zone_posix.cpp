/*
 * Switches the zone through the TZ variable, keeping the earlier value for the destructor.
 */
#include "tests/core/time_zone.h"

#include <cstdlib>
#include <ctime>

Time_Zone::Time_Zone(const char *tz)
{
    // Copied before setenv can invalidate the pointer; an unset TZ stays nullopt.
    if (const char *before = std::getenv("TZ"))
        saved_ = before;
    Set_Time_Zone(std::string(tz));
}

void Set_Time_Zone(const std::optional<std::string> &tz)
{
    if (tz)
        ::setenv("TZ", tz->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
