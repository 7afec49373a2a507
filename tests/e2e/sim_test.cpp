// The program against the simulated booster, both as real processes.
#include "program_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

class Simulator {
public:
    explicit Simulator(const std::string &store)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(SIM_PROGRAM, SIM_PROGRAM, "--seed", "7", "--store", store.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line is the device's path; read it byte by byte so that
        // nothing after it is taken.
        char c;
        pollfd p = {out[0], POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            path_ += c;
        out_ = out[0];
    }
    ~Simulator()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    const std::string &Path() const { return path_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string path_;
};

TEST(Simulator_End_To_End, Connects_Shows_Changing_Readings_And_Close_Stores_Settings)
{
    const fs::path store = fs::temp_directory_path() / ("doririvi-sim-e2e-" + std::to_string(::getpid()));
    fs::remove(store);
    Simulator sim(store.string());
    ASSERT_FALSE(sim.Path().empty()) << "the simulator prints its device first";
    ::setenv("DORIRIVI_COM3", sim.Path().c_str(), 1);

    Program_Process program;
    ASSERT_EQ(program.Command("click"), "ok");
    ASSERT_TRUE(program.Wait_For("label33", "SIM 1.0", 5000)) << "the settings frame names the device";
    ASSERT_TRUE(program.Wait_For("label21", "Connected", 1000));

    std::set<std::string> input_voltages;
    for (int i = 0; i < 40 && input_voltages.size() < 2; ++i) {
        auto state = program.State();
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
    for (int i = 0; i < 100 && !stored; ++i) {
        stored = fs::exists(store);
        ::usleep(30000);
    }
    EXPECT_TRUE(stored);
    fs::remove(store);
}

} // namespace
