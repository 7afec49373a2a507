// Settings saved from one simulated booster and loaded onto another: the
// program and the simulators all real processes.
#include "tests/e2e/program_process.h"
#include "sim/store.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {


// Not the simulator's defaults in any list, and other switches.
Sim_Settings Other_Settings()
{
    // Fields not set below keep their defaults, so the whole struct can be compared with what
    // Load_Settings reads back.
    Sim_Settings s = Default_Settings();
    // The first index, 20, is the current limit entry "25.0". The spoiled files and the expected
    // messages below depend on that pair, so change them together.
    const uint8_t index[SIM_SETTING_COUNT] = {20, 5, 4, 3, 6, 8};
    std::copy(std::begin(index), std::end(index), s.index);
    s.switches = 0x05; // enable at low limit, ignition timer; fast blow
    return s;
}
// The six list indexes, then the switch byte's bits from the lowest up: 0x05 gives 1,0,1,0,0, and
// the last 0 is bit 5, the fuse. It must be kept in step with Other_Settings by hand.
const char Other_Shown[] = "20,5,4,3,6,8,1,0,1,0,0,0";

// Connected, with the device's settings shown.
void Connect(Program_Process &program)
{
    ASSERT_EQ(program.Command("click"), "ok");
    // The revision in label33 arrives with the settings frame, so once it shows, the device's
    // values can be read with the "settings" command.
    ASSERT_TRUE(program.Wait_For("label33", "SIM 1.0", 5000));
    ASSERT_TRUE(program.Wait_For("label21", "Connected", 1000));
}

// Polls up to 200 times, 50 ms apart, so about 10 s. An empty reply means no outcome yet. The
// fallback text makes a time-out show up plainly in the caller's comparison.
std::string Wait_Applied(Program_Process &program)
{
    for (int k = 0; k < 200; ++k) {
        const std::string outcome = program.Command("applied");
        if (!outcome.empty())
            return outcome;
        ::usleep(50000);
    }
    return "(no outcome)";
}

// A file saved from a simulator holding Other_Settings.
void Save_From_A_Booster(const Scratch &scratch, const std::string &file)
{
    const std::string store = scratch / "a.store";
    std::string error;
    // Written before the simulator starts, so that it comes up already holding these values.
    ASSERT_TRUE(Save_Settings(store, Other_Settings(), error)) << error;
    Sim_Process sim(SIM_PROGRAM, {"--seed", "1", "--store", store});
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    // Must start after setenv, because a child process gets its copy of the environment at launch.
    // Declared after the simulator, it is also destroyed before it.
    Program_Process program;
    Connect(program);
    ASSERT_EQ(program.Command("settings"), Other_Shown);
    ASSERT_EQ(program.Command("save " + file), "ok");
    ASSERT_EQ(program.Command("close"), "ok");
    // Waiting for the exit means this program is gone before the caller reads the file or starts
    // another one.
    EXPECT_EQ(program.Wait_Exit(5000), 0);
}

// A file that cannot be opened gives an empty string, so a log can be polled before it exists.
std::string Text_Of(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Settings_End_To_End, SavedFromOneBoosterAndLoadedOntoAFreshOne)
{
    Scratch scratch("doririvi-settings-e2e");
    const std::string file = scratch / "booster.json";
    // A fatal assertion in a helper only returns from that helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(Save_From_A_Booster(scratch, file));

    const std::string store = scratch / "b.store";
    Sim_Process sim(SIM_PROGRAM, {"--seed", "2", "--store", store});
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    Program_Process program;
    Connect(program);
    // If the second booster already held these values, the load would prove nothing.
    ASSERT_NE(program.Command("settings"), Other_Shown);
    ASSERT_EQ(program.Command("load " + file), "ok");
    // "load" answers before the device has taken the settings, so this wait has to come before the
    // window and the store are checked.
    EXPECT_EQ(Wait_Applied(program), "All settings applied and stored");
    EXPECT_EQ(program.Command("settings"), Other_Shown) << "the window shows the device's values";

    // The fresh booster stored them.
    Sim_Settings stored{};
    std::string error;
    ASSERT_TRUE(Load_Settings(store, stored, error)) << error;
    EXPECT_EQ(stored, Other_Settings()) << Text_Of(store);
}

TEST(Settings_End_To_End, SettingTheBoosterDoesNotTakeIsReported)
{
    Scratch scratch("doririvi-settings-e2e");
    const std::string file = scratch / "booster.json";
    ASSERT_NO_FATAL_FAILURE(Save_From_A_Booster(scratch, file));

    Sim_Process sim(SIM_PROGRAM, {"--seed", "3", "--ignore-setting", "1"});
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    Program_Process program;
    Connect(program);
    ASSERT_EQ(program.Command("load " + file), "ok");
    // Only the ignored setting is listed; the others in the file took.
    EXPECT_EQ(Wait_Applied(program),
              "These settings did not take: | Current Limit (Amps): the file has 25.0, the device has 20.0");
}

// One replacement in a good file and the refusal it must cause. The name serves as both file name
// and failure label.
struct Spoiled {
    const char *name;
    const char *from, *to; // text replaced in a good file
    const char *error;
};

// Each "from" must match the saved file to the last space, and its first occurrence is replaced.
// "index": 20, can only hit the current limit, as no other list is set to 20. 26 is one past the
// last entry, and 1e309 exceeds the largest double, about 1.8e308.
const Spoiled Spoiled_Files[] = {
    {"index_out_of_range", "\"index\": 20,\n            \"text\": \"25.0\"",
     "\"index\": 26,\n            \"text\": \"25.0\"",
     "Field \"settings.current_limit.index\" is 26: outside the list (0 to 25)."},
    {"missing_field", "\"format_version\": 1,", "", "Field \"format_version\" is missing."},
    {"wrong_text", "\"text\": \"25.0\"", "\"text\": \"26.0\"",
     "Field \"settings.current_limit.text\" is \"26.0\": entry 20 of the list is \"25.0\"."},
    {"bad_format_version", "\"format_version\": 1,", "\"format_version\": 0,",
     "Field \"format_version\" is 0: this program reads version 1."},
    {"index_beyond_a_double", "\"index\": 20,", "\"index\": 1e309,",
     "Field \"settings.current_limit.index\" is 1e309: a number out of range."},
    {"index_twice", "\"index\": 20,", "\"index\": 20, \"index\": 21,",
     "Field \"settings.current_limit.index\" is given twice."},
};

// Nothing of a refused file reaches the booster: its log shows no setting,
// switch or store command up to the 'X' of the disconnect that follows.
TEST(Settings_End_To_End, RefusedFilesSendNothing)
{
    Scratch scratch("doririvi-settings-e2e");
    const std::string good = scratch / "booster.json";
    ASSERT_NO_FATAL_FAILURE(Save_From_A_Booster(scratch, good));
    const std::string text = Text_Of(good);

    const std::string log = scratch / "sim.log";
    Sim_Process sim(SIM_PROGRAM, {"--seed", "4", "--verbose"}, log);
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);
    // One connection serves all the cases, so a single log covers every refusal.
    Program_Process program;
    Connect(program);
    for (const Spoiled &s : Spoiled_Files) {
        std::string spoiled = text;
        const auto at = spoiled.find(s.from);
        // Without a match the file would stay good and be loaded, so a change in the saved layout
        // stops the test here.
        ASSERT_NE(at, std::string::npos) << s.name;
        spoiled.replace(at, std::strlen(s.from), s.to);
        const std::string path = scratch / s.name;
        std::ofstream(path) << spoiled;
        EXPECT_EQ(program.Command("load " + path), "error: " + path + ": " + s.error) << s.name;
    }
    // The same button connects and disconnects; the link is up, so this click closes it.
    ASSERT_EQ(program.Command("click"), "ok"); // Disconnect: 'X' goes out last
    std::string seen;
    for (int k = 0; k < 100 && seen.find("rx 58") == std::string::npos; ++k) {
        ::usleep(50000);
        seen = Text_Of(log);
    }
    // The absence checks below mean something only once the log is known to reach the 'X', 0x58.
    ASSERT_NE(seen.find("rx 58"), std::string::npos) << seen;
    // In ASCII these are 'I', 'Y', 'Z' and 'W'.
    for (const char *command : {"rx 49", "rx 59", "rx 5A", "rx 57"})
        EXPECT_EQ(seen.find(command), std::string::npos) << command << " in\n" << seen;
}

} // namespace
