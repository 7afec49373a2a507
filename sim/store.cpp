/*
 * Turns the simulator's stored settings into key=value text and back, and keeps that text in a
 * file. Saving builds the text, writes it to a temporary file and renames that into place; loading
 * reads the whole file and hands it to the parser. Both directions take the key names of the lists
 * and switches from Settings_Table, so writer and reader agree on them, while the four tenths keys
 * are spelled out in each. The parser works on a copy of the caller's settings and hands it back
 * after a final check of the whole.
 */
#include "sim/store.h"

#include "link/protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The settings' keys are those of a settings file: the lists', then the
// settings byte's bits, the fuse type last.
const char *Index_Key(int k) { return Settings_Table[k].key; }
const char *Switch_Key(int k) { return Settings_Table[FIRST_SWITCH_SETTING + k].key; }
constexpr int SWITCH_KEY_COUNT = SETTING_COUNT - FIRST_SWITCH_SETTING;
static_assert(SWITCH_KEY_COUNT == 6, "the settings byte's six bits");

// The sign is printed apart from the digits because integer division would lose it: -5 / 10 is 0,
// yet -5 has to give "-0.5".
std::string Tenths_Text(int tenths)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10, std::abs(tenths) % 10);
    return buf;
}

// "-1.5", "13", "13.8": at most one decimal.
bool Parse_Tenths(const std::string &text, int &out)
{
    size_t k = 0;
    bool negative = k < text.size() && text[k] == '-';
    if (negative)
        ++k;
    int whole = 0, digits = 0;
    // The limit of four digits keeps whole at 9999 or less; a fifth digit is left unread and fails
    // the end-of-text check below.
    while (k < text.size() && text[k] >= '0' && text[k] <= '9' && digits < 4) {
        whole = whole * 10 + (text[k++] - '0');
        ++digits;
    }
    // Refuses "", "-" and ".5".
    if (digits == 0)
        return false;
    int tenth = 0;
    if (k < text.size() && text[k] == '.') {
        ++k;
        if (k >= text.size() || text[k] < '0' || text[k] > '9')
            return false;
        tenth = text[k++] - '0';
    }
    // Anything left over is refused, such as the 5 in "13.85" or a unit after the number.
    if (k != text.size())
        return false;
    // "-1.5" gives (1 * 10 + 5) * -1 = -15, and "13" gives 130.
    out = (whole * 10 + tenth) * (negative ? -1 : 1);
    return true;
}

// Takes one to three digits, so at most 999 and no overflow. out may hold a partial value after a
// failure: "1x" leaves 1.
bool Parse_Small(const std::string &text, int &out)
{
    if (text.empty() || text.size() > 3)
        return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// The '\r' is in the set so that files with CRLF line ends read the same; getline has already
// taken the '\n'.
std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

} // namespace

std::string Settings_Text(const Sim_Settings &s)
{
    std::ostringstream out;
    out << "# doririvi-sim stored settings\n";
    out << "# list settings are indices into the program's drop-down lists, 0 first\n";
    // int() makes the stream print a number where an 8-bit value would come out as a character.
    for (int k = 0; k < SIM_SETTING_COUNT; ++k)
        out << Index_Key(k) << '=' << int(s.index[k]) << '\n';
    for (int k = 0; k < SWITCH_KEY_COUNT; ++k)
        out << Switch_Key(k) << '=' << ((s.switches >> k) & 1) << '\n';
    out << "output_set_point=" << Tenths_Text(s.output_dv) << '\n';
    out << "cal_input_voltage=" << Tenths_Text(s.cal_in_dv) << '\n';
    out << "cal_output_voltage=" << Tenths_Text(s.cal_out_dv) << '\n';
    out << "cal_output_current=" << Tenths_Text(s.cal_current_da) << '\n';
    return out.str();
}

bool Parse_Settings(const std::string &text, Sim_Settings &out, std::string &error)
{
    // Changes go to a copy, so an error on a late line cannot leave out half updated. A key given
    // twice takes its last value.
    Sim_Settings s = out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = "line " + std::to_string(number) + ": no '='";
            return false;
        }
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        bool ok = true, known = false;
        std::string why = "bad value for " + key;
        int v = 0;
        for (int k = 0; k < SIM_SETTING_COUNT && !known; ++k) {
            if (key == Index_Key(k)) {
                known = true;
                ok = Parse_Small(value, v);
                if (ok && v >= SIM_LIST_SIZE[k]) {
                    ok = false;
                    why = key + '=' + value + " is outside its list (0 to " + std::to_string(SIM_LIST_SIZE[k] - 1) +
                          ")";
                }
                if (ok)
                    s.index[k] = static_cast<uint8_t>(v);
            }
        }
        for (int k = 0; k < SWITCH_KEY_COUNT && !known; ++k) {
            if (key == Switch_Key(k)) {
                known = true;
                ok = value == "0" || value == "1";
                // A bad value clears the bit here, but ok is false by then and the copy is
                // dropped.
                if (value == "1")
                    s.switches |= static_cast<uint8_t>(1 << k);
                else
                    s.switches &= static_cast<uint8_t>(~(1 << k));
            }
        }
        if (!known) {
            // An unknown key leaves field null and ok true, which is how such lines are skipped.
            int *field = key == "output_set_point"     ? &s.output_dv
                         : key == "cal_input_voltage"  ? &s.cal_in_dv
                         : key == "cal_output_voltage" ? &s.cal_out_dv
                         : key == "cal_output_current" ? &s.cal_current_da
                                                       : nullptr;
            if (field)
                ok = Parse_Tenths(value, *field);
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (!Settings_Valid(s)) {
        error = "values out of range";
        return false;
    }
    out = s;
    return true;
}

bool Load_Settings(const std::string &path, Sim_Settings &out, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    // An empty file sets the fail bit on text, not on in, so it reaches the parser as a text
    // without lines.
    text << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    return Parse_Settings(text.str(), out, error);
}

bool Save_Settings(const std::string &path, const Sim_Settings &s, std::string &error)
{
    std::string tmp = path + ".tmp";
    std::string text = Settings_Text(s);
    // The temporary file sits beside the target, since rename cannot cross file systems; O_TRUNC
    // clears what an earlier run left.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = tmp + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = tmp + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so the final name is not given to unwritten contents.
    // close comes first in the condition, so the descriptor is closed even when the sync failed.
    bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) {
        error = tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
