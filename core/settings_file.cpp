/*
 * Turns a device's settings into JSON text and back, and moves that text to and from disk. Writing
 * checks every index against its list, builds the text and hands it to Replace_File. Reading runs
 * the other way: a read limited in size, then Parse_Json with a Field_Tracker following the
 * parser, then checks of the version, the field names and each value. The checks fill a local
 * Settings_File, copied to the caller's as the last step. A helper that fails leaves its message
 * in error, and the first failure ends the work.
 */
#include "core/settings_file.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <set>
#include <vector>

#include "platform/plain_file.h"

namespace {

using Json = nlohmann::json;

// The writer and the parser share these names. Changing one makes files saved earlier unreadable,
// as the parser refuses both unknown and missing fields.
const char FIELD_VERSION[] = "format_version";
const char FIELD_SAVED[] = "saved";
const char FIELD_REVISION[] = "device_revision";
const char FIELD_SETTINGS[] = "settings";
const char FIELD_INDEX[] = "index";
const char FIELD_TEXT[] = "text";

// Compact JSON, without throwing on text that is no UTF-8.
std::string Dump(const Json &value, int indent = -1)
{
    // An indent of -1 gives a single line. Bytes that are no UTF-8 come out as U+FFFD, so a
    // revision holding such bytes does not read back byte for byte.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// A value as a reader of the file would write it.
std::string Shown(const Json &value)
{
    // Seventeen significant digits tell any two doubles apart, so 2.0000000000000004 is not shown
    // as a plain 2 in an error that calls it no whole number. The longest such text has 24
    // characters and fits.
    if (value.is_number_float()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value.get<double>());
        return text;
    }
    return Dump(value);
}

// The value of a field that must be there; false, with error, when it is not.
const Json *Present(const Json &object, const std::string &prefix, const char *key, std::string &error)
{
    // The pointer returned leads into object itself, so it holds only while the parsed root lives
    // unchanged.
    const auto it = object.find(key);
    if (it != object.end())
        return &*it;
    error = "Field \"" + prefix + key + "\" is missing.";
    return nullptr;
}

// The full stop is added here, so why comes without one. Field is the whole dotted path.
std::string Bad(const std::string &field, const Json &value, const std::string &why)
{
    return "Field \"" + field + "\" is " + Shown(value) + ": " + why + ".";
}

// The first field of object not among known, as an error; empty when none.
std::string Unknown_Field(const Json &object, const std::string &prefix, std::initializer_list<std::string> known)
{
    // The library keeps an object's keys sorted, so "first" means first by name, not first in the
    // file.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool is_known = false;
        for (const std::string &key : known)
            is_known = is_known || key == it.key();
        if (!is_known)
            return "Unknown field \"" + prefix + it.key() + "\" (" + Shown(it.value()) + ").";
    }
    return {};
}

// Goes by value, not by spelling: 3, 3.0 and 3e0 all give 3, while 3.5 and "3" are refused. On
// false, out keeps its old value.
bool Whole_Number(const Json &value, int &out)
{
    if (!value.is_number())
        return false;
    const double v = value.get<double>();
    // The range is checked before the cast, since casting a double that does not fit an int is
    // undefined.
    if (v != std::floor(v) || v < -1e9 || v > 1e9)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Checks one setting's entry from the outside in: the object, its field names, the index, then the
// text. The index is stored before its range and text are checked, so on false it may hold a
// refused value; the caller passes a field of its local copy.
bool Parse_Setting(int setting, const Json &settings, int &index, std::string &error)
{
    const Setting_Info &info = Settings_Table[setting];
    const std::string prefix = std::string(FIELD_SETTINGS) + '.';
    const std::string field = prefix + info.key;
    const Json *value = Present(settings, prefix, info.key, error);
    if (!value)
        return false;
    if (!value->is_object()) {
        error = Bad(field, *value, "not an object with an index and a text");
        return false;
    }
    const Json &entry = *value;
    error = Unknown_Field(entry, field + '.', {FIELD_INDEX, FIELD_TEXT});
    if (!error.empty())
        return false;

    const Json *index_value = Present(entry, field + '.', FIELD_INDEX, error);
    if (!index_value)
        return false;
    const std::string index_field = field + '.' + FIELD_INDEX;
    if (!Whole_Number(*index_value, index)) {
        error = Bad(index_field, *index_value, "not a whole number");
        return false;
    }
    // Must come before entries is indexed below: -1 turned into a size_t would reach far beyond
    // the list.
    if (!Index_In_List(setting, index)) {
        error = Bad(index_field, *index_value,
                    "outside the list (0 to " + std::to_string(info.entries.size() - 1) + ")");
        return false;
    }
    const Json *text_value = Present(entry, field + '.', FIELD_TEXT, error);
    if (!text_value)
        return false;
    const std::string wanted = info.entries[size_t(index)];
    // The type is tested first because get throws on a value that is no string. Comparing the text
    // catches a file where only one of the pair was edited, or whose list has since changed its
    // order.
    if (!text_value->is_string() || text_value->get<std::string>() != wanted) {
        error = Bad(field + '.' + FIELD_TEXT, *text_value,
                    "entry " + std::to_string(index) + " of the list is \"" + wanted + "\"");
        return false;
    }
    return true;
}

bool Blank(const std::string &text)
{
    return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

// The parser's own words, without its exception's name and place.
std::string Parse_Reason(const nlohmann::json::exception &e)
{
    std::string reason = e.what();
    const size_t colon = reason.find(": ");
    if (colon != std::string::npos)
        reason.erase(0, colon + 2);
    return reason;
}

// Follows the parser through the text so that an error can name the field it
// stopped in, and refuses a key given twice in one object (the library would
// keep the last one without a word).
class Field_Tracker {
public:
    // Thrown through the parser to end it at once. It carries nothing, as the tracker still knows
    // the field.
    struct Duplicate {};

    // Called by the parser at each event. The depth argument goes unused because levels is a stack
    // of its own. Returning true keeps the element; false would drop it from the result.
    bool operator()(int, Json::parse_event_t event, Json &parsed)
    {
        switch (event) {
        case Json::parse_event_t::object_start: levels.emplace_back(false); break;
        case Json::parse_event_t::array_start: levels.emplace_back(true); break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            // The closed level goes first, so that the object or array counts as an element of the
            // one around it.
            levels.pop_back();
            Element_Done();
            break;
        case Json::parse_event_t::key:
            // The key is stored before the duplicate test, so Field() names the repeated key after
            // the throw. Each level has its own set: "index" may occur once in every setting.
            levels.back().key = parsed.get<std::string>();
            if (!levels.back().keys.insert(levels.back().key).second)
                throw Duplicate{};
            break;
        case Json::parse_event_t::value: Element_Done(); break;
        }
        return true;
    }

    // "settings.<key>.index", "colour[2]"; empty before the first key.
    std::string Field() const
    {
        std::string field;
        for (const Level &level : levels) {
            if (level.array)
                field += '[' + std::to_string(level.elements) + ']';
            else if (!level.key.empty())
                field += (field.empty() ? "" : ".") + level.key;
        }
        return field;
    }

private:
    // One object or array still open, the innermost at the back of levels. The key is the last one
    // read in it and stays until the next replaces it.
    struct Level {
        explicit Level(bool is_array) : array(is_array) {}
        bool array;
        std::string key;
        // Elements finished, which is also the index of the one being read: in [7, 8, x] it is 2
        // when the parser stops at x.
        size_t elements = 0;
        std::set<std::string> keys;
    };

    void Element_Done()
    {
        // Values in an object are named by key and need no count; a root value has no level at
        // all.
        if (!levels.empty() && levels.back().array)
            ++levels.back().elements;
    }

    std::vector<Level> levels;
};

// The text of the number the library could not hold: "1e309".
std::string Number_Token(const nlohmann::json::exception &e)
{
    const std::string what = e.what();
    // The message quotes the number, so it lies between the first and last apostrophe. With fewer
    // than two of them, close is not beyond open and the general words are used.
    const size_t open = what.find('\'');
    const size_t close = what.rfind('\'');
    return open != std::string::npos && close > open ? what.substr(open + 1, close - open - 1) : "a number";
}

// ", in field "settings.<key>.index"", or nothing before the first key.
std::string In_Field(const std::string &field) { return field.empty() ? "" : ", in field \"" + field + "\""; }

// The whole text as JSON; false, with error naming the field where the
// parser stopped, if it is not.
bool Parse_Json(const std::string &text, Json &root, std::string &error)
{
    // Declared outside the try, so the handlers can still ask where the parser stopped.
    Field_Tracker tracker;
    try {
        // The parser takes its callback by value. Without std::ref it would fill a copy, and
        // Field() would be empty in every error.
        root = Json::parse(text, std::ref(tracker));
        return true;
    } catch (const Field_Tracker::Duplicate &) {
        error = "Field \"" + tracker.Field() + "\" is given twice.";
    } catch (const nlohmann::json::out_of_range &e) {
        // A number beyond what a double holds (1e309, -1e400).
        const std::string field = tracker.Field();
        error = (field.empty() ? "The file" : "Field \"" + field + "\"") + " is " + Number_Token(e) +
                ": a number out of range.";
    } catch (const nlohmann::json::exception &e) {
        // Only a parse_error has a byte position. This handler takes the base class and so must
        // stay behind the one for out_of_range.
        const auto *syntax = dynamic_cast<const nlohmann::json::parse_error *>(&e);
        error = "The file is not JSON: " + Parse_Reason(e) + (syntax ? " at byte " + std::to_string(syntax->byte) : "") +
                In_Field(tracker.Field()) + ".";
    }
    return false;
}

} // namespace

std::string Settings_File_Json(const Settings_File &file)
{
    Json settings = Json::object();
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const int index = file.settings[s];
        // A braced list whose elements are all pairs starting with a string becomes a JSON object,
        // not an array.
        settings[Settings_Table[s].key] = {{FIELD_INDEX, index},
                                           {FIELD_TEXT, Index_In_List(s, index) ? Setting_Text(s, index) : ""}};
    }
    // Local time with its offset, so the file says when and where it was made.
    const Json root = {
        {FIELD_VERSION, SETTINGS_FORMAT_VERSION},
        {FIELD_SAVED, Iso_Local_Time(file.saved)},
        {FIELD_REVISION, file.device_revision},
        {FIELD_SETTINGS, settings},
    };
    // The fields come out sorted by name, device_revision first, not in the order listed above.
    return Dump(root, 4) + '\n';
}

bool Write_Settings_File(const std::string &path, const Settings_File &file, std::string &error)
{
    // Checked before the disk is touched, as Parse_Settings_File would refuse such an index on the
    // way back.
    for (int s = 0; s < SETTING_COUNT; ++s) {
        if (!Index_In_List(s, file.settings[s])) {
            error = std::string(Settings_Table[s].title) + " shows no entry of its list.";
            return false;
        }
    }
    const std::string json = Settings_File_Json(file);
    const File_Outcome written = Replace_File(path, json);
    if (written.ok)
        return true;
    // A count of zero or more stands for a write that stopped short; below zero, the reason is in
    // why.
    if (written.written >= 0)
        error = "Cannot write " + path + ": only " + std::to_string(written.written) + " of " +
                std::to_string(json.size()) + " bytes went in; is the disk full?";
    else
        error = "Cannot write " + path + ": " + written.why + ".";
    return false;
}

bool Parse_Settings_File(const std::string &text, Settings_File &out, std::string &error)
{
    // Caught ahead of the parser, which would call an empty file a syntax error.
    if (Blank(text)) {
        error = "The file is empty.";
        return false;
    }
    Json root;
    if (!Parse_Json(text, root, error))
        return false;
    if (!root.is_object()) {
        error = "The file holds no JSON object.";
        return false;
    }
    if (root.empty()) {
        error = "The file holds no settings.";
        return false;
    }

    // The version first: another version may differ in every other field.
    int version_number = 0;
    const Json *version = Present(root, "", FIELD_VERSION, error);
    if (!version)
        return false;
    // Kept apart from the next check so that "1" in quotes is reported as a wrong type, not as
    // another version. 1.0 passes as 1.
    if (!version->is_number()) {
        error = Bad(FIELD_VERSION, *version, "must be a number");
        return false;
    }
    if (!Whole_Number(*version, version_number) || version_number != SETTINGS_FORMAT_VERSION) {
        error = Bad(FIELD_VERSION, *version, "this program reads version " + std::to_string(SETTINGS_FORMAT_VERSION));
        return false;
    }
    // Unknown names are looked for before missing ones, so a misspelt "saved" is reported by the
    // spelling found in the file.
    error = Unknown_Field(root, "", {FIELD_VERSION, FIELD_SAVED, FIELD_REVISION, FIELD_SETTINGS});
    if (!error.empty())
        return false;

    Settings_File file;
    const Json *saved = Present(root, "", FIELD_SAVED, error);
    if (!saved)
        return false;
    if (!saved->is_string() || !Parse_Iso_Time(saved->get<std::string>(), file.saved)) {
        error = Bad(FIELD_SAVED, *saved, "not a date and time");
        return false;
    }
    const Json *revision = Present(root, "", FIELD_REVISION, error);
    if (!revision)
        return false;
    if (!revision->is_string()) {
        error = Bad(FIELD_REVISION, *revision, "not a text");
        return false;
    }
    file.device_revision = revision->get<std::string>();
    const Json *settings = Present(root, "", FIELD_SETTINGS, error);
    if (!settings)
        return false;
    if (!settings->is_object()) {
        error = Bad(FIELD_SETTINGS, *settings, "not an object");
        return false;
    }
    // The known keys come from Settings_Table, so Unknown_Field with its fixed list does not serve
    // here.
    for (auto it = settings->begin(); it != settings->end(); ++it) {
        bool known = false;
        for (const Setting_Info &info : Settings_Table)
            known = known || it.key() == info.key;
        if (!known) {
            error = "Unknown field \"" + std::string(FIELD_SETTINGS) + "." + it.key() + "\" (" + Shown(it.value()) +
                    ").";
            return false;
        }
    }
    for (int s = 0; s < SETTING_COUNT; ++s)
        if (!Parse_Setting(s, *settings, file.settings[s], error))
            return false;

    // The only write to out, reached when every check has passed.
    out = file;
    error.clear();
    return true;
}

bool Read_Settings_File(const std::string &path, Settings_File &out, std::string &error)
{
    std::string text;
    int64_t size = 0;
    const File_Outcome read = Read_Plain_File(path, SETTINGS_FILE_MAX_BYTES, text, size);
    if (!read.ok) {
        error = "Cannot read " + path + ": " + read.why + ".";
        return false;
    }
    // Judged by the reported size before the text is looked at, so the error speaks of length and
    // not of JSON. Exactly 65536 bytes still pass.
    if (size > SETTINGS_FILE_MAX_BYTES) {
        error = path + " is " + std::to_string(size) + " bytes long, too long for a settings file.";
        return false;
    }
    if (Parse_Settings_File(text, out, error))
        return true;
    // Named here as at every other refusal: the reader may have several open.
    error = path + ": " + error;
    return false;
}
