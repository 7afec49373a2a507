/*
 * Turns a wall clock time into text in the local zone and reads ISO 8601 text back. The writers
 * share one breakdown of the time into calendar fields, milliseconds and zone offset, which small
 * formatters then print. The parser moves a single index along the text while it collects the
 * date, the clock and the fraction. Text that ends there goes through the C library as local time;
 * text that goes on must hold a valid zone, whose offset is subtracted. The caller's time is
 * written only when the whole text was accepted.
 */
#include "core/local_time.h"

#include <cstdio>
#include <ctime>

#include "platform/plain_file.h"

namespace {

using namespace std::chrono;

struct Local {
    std::tm fields{};
    int milliseconds = 0;
    int offset_minutes = 0;
};

Local Local_Of(Wall_Time time)
{
    const auto ms = floor<milliseconds>(time).time_since_epoch().count();
    // Rounds down for times before 1970 too, so the milliseconds stay within 0 to 999: -1 ms gives
    // second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const auto whole = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    Local local;
    local.milliseconds = int(ms - whole * 1000);
    const std::time_t t = std::time_t(whole);
    Local_Calendar(t, local.fields);
    // The fields read as UTC, less the time itself, are the zone's offset.
    const sys_days date = year_month_day{year{local.fields.tm_year + 1900}, month{unsigned(local.fields.tm_mon + 1)},
                                         day{unsigned(local.fields.tm_mday)}};
    const auto as_utc = date.time_since_epoch() + hours{local.fields.tm_hour} + minutes{local.fields.tm_min} +
                        seconds{local.fields.tm_sec};
    // Both sides are whole seconds, so the milliseconds cannot disturb the result. For 08:00 UTC
    // shown as 09:00 the difference is 3600 s, which gives 60.
    local.offset_minutes = int(duration_cast<minutes>(as_utc - seconds{t}).count());
    return local;
}

std::string Offset(int offset)
{
    // The sign is printed apart from the digits: -330 becomes 330 and prints as "-05:30", while
    // dividing -330 itself would put a minus into both parts.
    const int minutes = offset < 0 ? -offset : offset;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
    return text;
}

std::string Date_Time(const Local &local, char between)
{
    const std::tm &f = local.fields;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday,
                  between, f.tm_hour, f.tm_min, f.tm_sec, local.milliseconds);
    return text;
}

// Reads exactly count digits at text[at].
bool Digits(const std::string &text, size_t &at, size_t count, int &out)
{
    if (at + count > text.size())
        return false;
    out = 0;
    for (size_t k = 0; k < count; ++k) {
        const char c = text[at + k];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    // The index moves only after all the digits were read. Parse_Iso_Time relies on this: its
    // fraction loop ends on a failed read and must still find the 'Z' or sign in place.
    at += count;
    return true;
}

bool Is(const std::string &text, size_t at, char c) { return at < text.size() && text[at] == c; }

} // namespace

std::string Local_Time_Text(Wall_Time time) { return Date_Time(Local_Of(time), ' '); }

std::string Utc_Offset_Text(Wall_Time time) { return "UTC" + Offset(Local_Of(time).offset_minutes); }

std::string Iso_Local_Time(Wall_Time time)
{
    const Local local = Local_Of(time);
    return Date_Time(local, 'T') + Offset(local.offset_minutes);
}

bool Parse_Iso_Time(const std::string &text, Wall_Time &out)
{
    size_t at = 0;
    // A date without a clock keeps these zeros and so means midnight.
    int y, mo, d, h = 0, mi = 0, s = 0;
    long long ms = 0;
    if (!Digits(text, at, 4, y) || !Is(text, at++, '-') || !Digits(text, at, 2, mo) || !Is(text, at++, '-') ||
        !Digits(text, at, 2, d))
        return false;
    const year_month_day date{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // Refuses days such as 2026-02-30 here, because mktime would quietly carry them over into
    // March.
    if (!date.ok())
        return false;
    if (Is(text, at, 'T') || Is(text, at, ' ')) {
        ++at;
        if (!Digits(text, at, 2, h) || !Is(text, at++, ':') || !Digits(text, at, 2, mi))
            return false;
        if (Is(text, at, ':')) {
            ++at;
            if (!Digits(text, at, 2, s))
                return false;
            if (Is(text, at, '.') || Is(text, at, ',')) {
                ++at;
                // Each digit weighs a tenth of the one before, and from the fourth on the scale is
                // 0: ".6594" adds 600, 50, 9 and 0. Further digits are thus read but dropped, not
                // rounded.
                int scale = 100, digits = 0, digit;
                while (Digits(text, at, 1, digit)) {
                    ms += digit * scale;
                    scale /= 10;
                    ++digits;
                }
                if (digits == 0)
                    return false;
            }
        }
        if (h > 23 || mi > 59 || s > 59)
            return false;
    }
    const auto clock = hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
    if (at == text.size()) {
        // No offset: the time is local here.
        std::tm fields{};
        fields.tm_year = y - 1900;
        fields.tm_mon = mo - 1;
        fields.tm_mday = d;
        fields.tm_hour = h;
        fields.tm_min = mi;
        fields.tm_sec = s;
        // Lets the C library decide whether summer time applies on that date; a 0 would claim
        // standard time all year.
        fields.tm_isdst = -1;
        const std::time_t t = std::mktime(&fields);
        if (t == std::time_t(-1))
            return false;
        // The calendar fields hold whole seconds only, so the fraction is added back afterwards.
        out = Wall_Time{seconds{t} + milliseconds{ms}};
        return true;
    }
    int offset = 0;
    if (Is(text, at, 'Z')) {
        ++at;
    } else if (Is(text, at, '+') || Is(text, at, '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        int oh, om = 0;
        if (!Digits(text, at, 2, oh))
            return false;
        if (Is(text, at, ':'))
            ++at;
        if (at < text.size() && !Digits(text, at, 2, om))
            return false;
        if (oh > 23 || om > 59)
            return false;
        // The sign covers hours and minutes together: "-05:30" gives -330, not -270.
        offset = sign * (oh * 60 + om);
    }
    // Catches whatever follows a complete time, and a character after the clock that starts no
    // zone.
    if (at != text.size())
        return false;
    // Local time is UTC plus the offset, so the offset is taken away: 09:00 with "+01:00" is 08:00
    // UTC.
    out = Wall_Time{duration_cast<system_clock::duration>(sys_days{date}.time_since_epoch() + clock - minutes{offset})};
    return true;
}
