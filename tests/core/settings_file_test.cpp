// The settings file: what is written and read back, and every fault a file to load can have, named with its field and value.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/core/file_checks.h"
#include "tests/core/time_zone.h"
#include "tests/support/scratch_dir.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Writes the sample settings with Settings_File_Json and parses the text back into a Json tree, so
// the tests look at what the writer really produced. Each call gives a fresh tree, which a test
// may spoil without touching another.
Json Sample_Json()
{
    // In a POSIX zone string the sign counts west of Greenwich, so "CET-1" is one hour ahead of
    // UTC. The expected "+01:00" in the saved time rests on it. The object has to be named, so
    // that it lives until the return value has been built.
    const Time_Zone zone("CET-1");
    return Json::parse(Settings_File_Json(Sample_Settings()));
}

TEST(Settings_File, HoldsVersionTimeRevisionAndEverySettingAsIndexAndText)
{
    const Json root = Sample_Json();
    std::vector<std::string> keys;
    // Json keeps an object's keys in sorted order, so this list comes out alphabetical whatever
    // their order in the text. Comparing the whole list makes an added top-level field fail as
    // well as a lost one.
    for (auto it = root.begin(); it != root.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, std::vector<std::string>({"device_revision", "format_version", "saved", "settings"}));
    EXPECT_EQ(root["format_version"], 1);
    EXPECT_EQ(root["saved"], "2026-01-02T03:04:05.678+01:00");
    EXPECT_EQ(root["device_revision"], "SIM 1.0");
    const Json &settings = root["settings"];
    EXPECT_EQ(settings.size(), size_t(SETTING_COUNT));
    // The list of pairs becomes a JSON object with two fields. The index is compared as a number
    // and the text as a string, so 20.0 without quotes would not match.
    EXPECT_EQ(settings["current_limit"], Json({{"index", 15}, {"text", "20.0"}}));
    EXPECT_EQ(settings["slow_blow_time"], Json({{"index", 4}, {"text", "500Ms"}}));
    EXPECT_EQ(settings["enable_at_low_limit"], Json({{"index", 0}, {"text", "Off"}}));
    EXPECT_EQ(settings["fuse_type"], Json({{"index", 1}, {"text", "Slow Blow"}}));

    Settings_File back;
    std::string error;
    // No zone is set here, and none is needed: the text carries its own offset, so the saved time
    // comes back as the same instant in whatever zone it is written.
    ASSERT_TRUE(Parse_Settings_File(Settings_File_Json(Sample_Settings()), back, error)) << error;
    EXPECT_EQ(back.settings, Sample_Settings().settings);
    EXPECT_EQ(back.device_revision, "SIM 1.0");
    EXPECT_EQ(back.saved, Sample_Settings().saved);
}

// The text as earlier versions of the program wrote it, byte for byte.
TEST(Settings_File, IsWrittenIndentedByFourWithSortedKeys)
{
    const Time_Zone zone("CET-1");
    const std::string json = Settings_File_Json(Sample_Settings());
    // Compared as raw text, because parsing would hide indentation, key order and line ends.
    const std::string start = "{\n"
                              "    \"device_revision\": \"SIM 1.0\",\n"
                              "    \"format_version\": 1,\n"
                              "    \"saved\": \"2026-01-02T03:04:05.678+01:00\",\n"
                              "    \"settings\": {\n"
                              "        \"current_limit\": {\n";
    EXPECT_EQ(json.substr(0, start.size()), start);
    // The closing brace with its comma is part of the match, so another setting has to follow
    // current_limit.
    EXPECT_NE(json.find("        \"current_limit\": {\n"
                        "            \"index\": 15,\n"
                        "            \"text\": \"20.0\"\n"
                        "        },\n"),
              std::string::npos);
    // The last eight characters close "settings" (four spaces, brace, line end) and then the root
    // (brace, line end). The file therefore has to end with a newline.
    EXPECT_EQ(json.substr(json.size() - 8), "    }\n}\n");
}

// ---- files that are refused whole

struct Bad_File {
    const char *name;
    // Changes the parsed sample before it is turned into text again.
    std::function<void(Json &)> spoil;
    // The whole message, compared for equality and not just by its start.
    const char *error;
    // Then, in the text, the first of these replaced by the second: what a
    // Json value cannot hold (a key twice, a number no double holds).
    std::pair<const char *, const char *> edit{};
    // GoogleTest finds this function when it prints a parameter; a failing case then shows its
    // name instead of the bytes of the struct.
    friend void PrintTo(const Bad_File &c, std::ostream *os) { *os << c.name; }
};

// For rows whose fault can only be made in the text: the tree stays as it is and the edit does the
// work.
void Keep(Json &) {}

// Overwrites the field, or adds it when the setting has none of that name, which is how the "unit"
// row gets its unknown field.
void Set_Field(Json &root, const char *setting, const char *field, const Json &value)
{
    root["settings"][setting][field] = value;
}

void Remove_Field(Json &root, const char *setting, const char *field) { root["settings"][setting].erase(field); }

// Messages quote the value as JSON, so the number 2 and the text "2" read differently. The list
// bounds are tried one step outside: the current limit ends at 25 and gets 26, a switch ends at 1
// and gets 2. The first string of an edit must match the four-space dump exactly; "index": 15 hits
// current_limit, as that is the first setting in sorted order.
const Bad_File Bad_Files[] = {
    {"index_out_of_range", [](Json &r) { Set_Field(r, "current_limit", "index", 26); },
     "Field \"settings.current_limit.index\" is 26: outside the list (0 to 25)."},
    {"negative_index", [](Json &r) { Set_Field(r, "input_low_limit", "index", -1); },
     "Field \"settings.input_low_limit.index\" is -1: outside the list (0 to 7)."},
    {"switch_index_2", [](Json &r) { Set_Field(r, "soft_start", "index", 2); },
     "Field \"settings.soft_start.index\" is 2: outside the list (0 to 1)."},
    {"index_not_whole", [](Json &r) { Set_Field(r, "enable_low_limit", "index", 1.5); },
     "Field \"settings.enable_low_limit.index\" is 1.5: not a whole number."},
    {"index_as_text", [](Json &r) { Set_Field(r, "enable_low_limit", "index", "2"); },
     "Field \"settings.enable_low_limit.index\" is \"2\": not a whole number."},
    {"missing_setting", [](Json &r) { r["settings"].erase("soft_start"); },
     "Field \"settings.soft_start\" is missing."},
    {"missing_index", [](Json &r) { Remove_Field(r, "fuse_type", "index"); },
     "Field \"settings.fuse_type.index\" is missing."},
    {"missing_text", [](Json &r) { Remove_Field(r, "ignition_hold_time", "text"); },
     "Field \"settings.ignition_hold_time.text\" is missing."},
    {"wrong_text", [](Json &r) { Set_Field(r, "current_limit", "text", "21.0"); },
     "Field \"settings.current_limit.text\" is \"21.0\": entry 15 of the list is \"20.0\"."},
    {"text_with_unit", [](Json &r) { Set_Field(r, "fuse_type", "text", "Slow"); },
     "Field \"settings.fuse_type.text\" is \"Slow\": entry 1 of the list is \"Slow Blow\"."},
    {"setting_not_an_object", [](Json &r) { r["settings"]["current_limit"] = 15; },
     "Field \"settings.current_limit\" is 15: not an object with an index and a text."},
    {"bad_format_version", [](Json &r) { r["format_version"] = 2; },
     "Field \"format_version\" is 2: this program reads version 1."},
    {"format_version_as_text", [](Json &r) { r["format_version"] = "1"; },
     "Field \"format_version\" is \"1\": must be a number."},
    {"missing_format_version", [](Json &r) { r.erase("format_version"); }, "Field \"format_version\" is missing."},
    {"missing_saved", [](Json &r) { r.erase("saved"); }, "Field \"saved\" is missing."},
    {"saved_not_a_time", [](Json &r) { r["saved"] = "yesterday"; },
     "Field \"saved\" is \"yesterday\": not a date and time."},
    {"saved_a_day_that_is_not", [](Json &r) { r["saved"] = "2026-02-30T03:04:05.678+01:00"; },
     "Field \"saved\" is \"2026-02-30T03:04:05.678+01:00\": not a date and time."},
    {"revision_not_text", [](Json &r) { r["device_revision"] = 7; }, "Field \"device_revision\" is 7: not a text."},
    {"settings_not_an_object", [](Json &r) { r["settings"] = Json::array({1, 2}); },
     "Field \"settings\" is [1,2]: not an object."},
    {"unknown_field", [](Json &r) { r["colour"] = "red"; }, "Unknown field \"colour\" (\"red\")."},
    {"unknown_setting", [](Json &r) { r["settings"]["output_voltage"] = Json{{"index", 1}}; },
     "Unknown field \"settings.output_voltage\" ({\"index\":1})."},
    {"unknown_field_in_a_setting", [](Json &r) { Set_Field(r, "current_limit", "unit", "A"); },
     "Unknown field \"settings.current_limit.unit\" (\"A\")."},
    {"index_beyond_a_double", Keep, "Field \"settings.current_limit.index\" is 1e309: a number out of range.",
     {"\"index\": 15", "\"index\": 1e309"}},
    {"index_below_a_double", Keep, "Field \"settings.current_limit.index\" is -1e400: a number out of range.",
     {"\"index\": 15", "\"index\": -1e400"}},
    {"number_out_of_range_in_an_unknown_field", Keep, "Field \"colour[1]\" is 2e999: a number out of range.",
     {"\"format_version\": 1,", "\"format_version\": 1, \"colour\": [1, 2e999],"}},
    {"field_twice", Keep, "Field \"format_version\" is given twice.",
     {"\"format_version\": 1,", "\"format_version\": 1, \"format_version\": 1,"}},
    {"index_twice", Keep, "Field \"settings.current_limit.index\" is given twice.",
     {"\"index\": 15,", "\"index\": 15, \"index\": 15,"}},
    {"key_twice_deep_in_an_unknown_field", Keep, "Field \"colour[0].a\" is given twice.",
     {"\"format_version\": 1,", "\"format_version\": 1, \"colour\": [{\"a\": 1, \"a\": 2}],"}},
};

class Refused_File : public ::testing::TestWithParam<Bad_File> {};

// Runs once per row of Bad_Files: spoil the tree, dump it, edit the text if the row asks for it,
// then parse. It checks both the message and that the caller's settings are left alone.
TEST_P(Refused_File, NamesTheFieldAndValueAndGivesNothing)
{
    Json root = Sample_Json();
    GetParam().spoil(root);
    // Dumped with an indent of four, so that the search strings of the edits find their place.
    std::string text = root.dump(4);
    // Rows without an edit hold two null pointers here and skip the replacement.
    if (const auto [from, to] = GetParam().edit; from) {
        const size_t at = text.find(from);
        // Stops a row whose search string no longer occurs; replacing at npos would throw instead
        // of naming the string.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, std::string(from).size(), to);
    }
    Settings_File out;
    // A marker that is neither a valid index nor the -1 of a setting without an entry. If parsing
    // stored even one setting before it refused the file, the comparison at the end would show it.
    out.settings.fill(-7);
    std::string error;
    EXPECT_FALSE(Parse_Settings_File(text, out, error));
    EXPECT_EQ(error, GetParam().error);
    Device_Settings untouched;
    untouched.fill(-7);
    EXPECT_EQ(out.settings, untouched);
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Settings_File, Refused_File, ::testing::ValuesIn(Bad_Files),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Settings_File, TextThatIsNoJsonObjectIsRefused)
{
    // Only the start of each message is given, because the first one goes on with details from the
    // parser. A bare 1e309 is reported as out of range, not as a missing object.
    const std::pair<const char *, const char *> texts[] = {
        {"{\"format_version\": 1,", "The file is not JSON: "},
        {"", "The file is empty."},
        {" \n\t\n", "The file is empty."},
        {"[1, 2]", "The file holds no JSON object."},
        {"1e309", "The file is 1e309: a number out of range."},
        {"{}", "The file holds no settings."},
        {"{ }\n", "The file holds no settings."},
    };
    for (const auto &[text, error_start] : texts) {
        Settings_File out;
        std::string error;
        EXPECT_FALSE(Parse_Settings_File(text, out, error)) << text;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the expected text.
        EXPECT_EQ(error.rfind(error_start, 0), 0u) << error;
    }
    // Where the text stops being JSON, the field it stopped in is named.
    Settings_File out;
    std::string error;
    // The literal breaks off at "tru", two objects deep, so the path in the message has to be
    // built from the keys that were open at that point.
    EXPECT_FALSE(Parse_Settings_File("{\"format_version\": 1, \"settings\": {\"fuse_type\": {\"index\": tru}}}", out,
                                     error));
    EXPECT_EQ(error.rfind("The file is not JSON: ", 0), 0u) << error;
    EXPECT_TRUE(error.ends_with(", in field \"settings.fuse_type.index\".")) << error;
}

// The time saved reads back in any of the shapes ISO 8601 allows.
TEST(Settings_File, SavedTimeReadsWithOrWithoutMillisecondsAndInAnyZone)
{
    // The first three are one instant: 03:04 at +01:00 is 02:04 UTC, and 20:34 the evening before
    // at -05:30 plus five and a half hours is 02:04 too. Leaving out the milliseconds drops 678
    // from the count; leaving out the seconds drops another 5000.
    const std::pair<const char *, long long> times[] = {
        {"2026-01-02T03:04:05.678+01:00", 1767319445678},
        {"2026-01-02T02:04:05.678Z", 1767319445678},
        {"2026-01-01T20:34:05.678-05:30", 1767319445678},
        {"2026-01-02T02:04:05Z", 1767319445000},
        {"2026-01-02T02:04Z", 1767319440000},
    };
    for (const auto &[text, ms] : times) {
        Wall_Time time;
        ASSERT_TRUE(Parse_Iso_Time(text, time)) << text;
        // Cast to milliseconds, since the clock's own tick may be finer.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), ms) << text;
    }
}

// ---- writing

TEST(Settings_File, WrittenFileReadsBack)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "settings.json";
    std::string error;
    ASSERT_TRUE(Write_Settings_File(path, Sample_Settings(), error)) << error;
    Settings_File back;
    ASSERT_TRUE(Read_Settings_File(path, back, error)) << error;
    EXPECT_EQ(back.settings, Sample_Settings().settings);
    EXPECT_EQ(back.saved, Sample_Settings().saved);
    // Exactly one name is expected, so any helper file left beside the result would fail here.
    EXPECT_EQ(Files_In(dir / ""), std::vector<std::string>({"settings.json"}));
}

TEST(Settings_File, SettingsWithoutAnEntryAreNotWritten)
{
    const Scratch dir("settings-file");
    Settings_File file = Sample_Settings();
    // -1 stands for a setting that shows no entry of its list. The message has to name the setting
    // at this position.
    file.settings[1] = -1;
    std::string error;
    EXPECT_FALSE(Write_Settings_File(dir / "settings.json", file, error));
    EXPECT_EQ(error, "Input Low Limit (Volts) shows no entry of its list.");
    // The refusal must leave no file behind, not even an empty or partial one.
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
}

// Every refusal of a file read from disk starts with its path: the CLI and
// the window show it as it is.
TEST(Settings_File, RefusalOfAFileNamesIt)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "settings.json";
    std::string text = Settings_File_Json(Sample_Settings());
    // 11 is the length of the text being replaced, quotes and space included. The first match is
    // the index of current_limit.
    text.replace(text.find("\"index\": 15"), 11, "\"index\": 1e309");
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before it is read.
    std::ofstream(path) << text;
    Settings_File out;
    std::string error;
    EXPECT_FALSE(Read_Settings_File(path, out, error));
    EXPECT_EQ(error, path + ": Field \"settings.current_limit.index\" is 1e309: a number out of range.");
}

TEST(Settings_File, FileTooLongIsRefusedUnread)
{
    const Scratch dir("settings-file");
    const std::string path = dir / "settings.json";
    // One byte over the limit. The content is all spaces, which would be reported as an empty file
    // if it were parsed, so the message about the length shows that the size is judged first.
    std::ofstream(path) << std::string(SETTINGS_FILE_MAX_BYTES + 1, ' ');
    Settings_File out;
    std::string error;
    EXPECT_FALSE(Read_Settings_File(path, out, error));
    // Here the path is the subject of the sentence, without the colon that stands before a message
    // about the content.
    EXPECT_EQ(error, path + " is 65537 bytes long, too long for a settings file.");
}

} // namespace
