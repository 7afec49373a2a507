// The program against the simulated booster, both as real processes.
#include "tests/e2e/program_process.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

TEST(Simulator_End_To_End, Connects_Shows_Changing_Readings_And_Close_Stores_Settings)
{
    // The process id keeps test runs going on at the same time apart.
    const fs::path store = fs::temp_directory_path() / ("doririvi-sim-e2e-" + std::to_string(::getpid()));
    // The file's existence is the proof at the end, so a leftover must go first.
    fs::remove(store);
    Sim_Process sim(SIM_PROGRAM, {"--seed", "7", "--store", store.string()});
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);

    Program_Process program;
    ASSERT_EQ(program.Command("click"), "ok");
    ASSERT_TRUE(program.Wait_For("label33", "SIM 1.0", 5000)) << "the settings frame names the device";
    ASSERT_TRUE(program.Wait_For("label21", "Connected", 1000));

    std::set<std::string> input_voltages;
    // Stops at two different readings, or after 40 rounds of 250 ms, about 10 s.
    for (int i = 0; i < 40 && input_voltages.size() < 2; ++i) {
        auto state = program.State();
        // "0.0" is also what the reset display shows, so going from it to a first reading must not
        // count as a change.
        if (state["edit1"] != "0.0")
            input_voltages.insert(state["edit1"]);
        ::usleep(250000);
    }
    EXPECT_GE(input_voltages.size(), 2u) << "the readings change as the booster runs";
    EXPECT_NE(program.State()["label22"], "0");

    ASSERT_EQ(program.Command("close"), "ok");
    EXPECT_EQ(program.Wait_Exit(5000), 0);
    // The store command sent at close reached the simulator.
    bool stored = false;
    // The simulator may write the file after the program has exited, so allow it about 3 s.
    for (int i = 0; i < 100 && !stored; ++i) {
        stored = fs::exists(store);
        ::usleep(30000);
    }
    EXPECT_TRUE(stored);
    fs::remove(store);
}

} // namespace
