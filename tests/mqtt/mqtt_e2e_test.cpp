// doririvi-cli mqtt against a real mosquitto and simulated boosters: what
// Home Assistant finds, what a dashboard sets, and how the fleet survives a
// lost booster, a restarted broker and a killed gateway.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/mqtt_messages.h"
#include "core/device_settings.h"
#include "core/options.h"
#include "core/readings_table.h"
#include "tests/mqtt/mqtt_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"

namespace {

using Json = nlohmann::json;

std::string Node_Of(const Sim_Process &sim) { return Clean_Topic_Part(sim.Path()); }
std::string Topic(const Sim_Process &sim, const std::string &leaf) { return "doririvi/" + Node_Of(sim) + "/" + leaf; }

std::unique_ptr<Child> Start_Gateway(const Broker &broker, const Sim_Process &sim, const std::string &err_file,
                                     const std::vector<std::string> &extra = {})
{
    std::vector<std::string> argv = {CLI_PROGRAM, "mqtt", "--port", sim.Path(), "--broker", broker.Url()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<Child>(argv, err_file);
}

constexpr size_t ENTITIES_PER_BOOSTER = READING_COUNT + LAMP_COUNT + SETTING_COUNT + MQTT_BUTTON_COUNT + 3;

// The discovery configs of node, once each has the booster's revision.
std::map<std::string, Json> Configs_Of(const std::map<std::string, std::string> &last, const std::string &node)
{
    std::map<std::string, Json> configs;
    for (const auto &[topic, payload] : last) {
        if (topic.rfind("homeassistant/", 0) != 0 || topic.find("/" + node + "/") == std::string::npos ||
            payload.empty())
            continue;
        const Json config = Json::parse(payload, nullptr, false);
        if (!config.is_discarded() && config["device"].contains("sw_version"))
            configs[topic] = config;
    }
    return configs;
}

bool Json_Field_Is(const std::string &payload, const char *key, const std::string &value)
{
    const Json json = Json::parse(payload, nullptr, false);
    return !json.is_discarded() && json.contains(key) && json[key] == value;
}

// One booster behind its gateway, its settings read.
struct One_Booster : ::testing::Test {
    Broker_Dir dir;
    Broker broker{dir};
    std::unique_ptr<Sim_Process> booster = std::make_unique<Sim_Process>(
        SIM_PROGRAM, std::vector<std::string>{"-v", "--store", dir / "store.txt"}, dir / "sim.log");
    const Sim_Process &sim = *booster;
    Listener listener{broker.Port(), {"homeassistant/#", "doririvi/#"}};
    std::unique_ptr<Child> gateway = Start_Gateway(broker, sim, dir / "gateway.log");

    void SetUp() override
    {
        ASSERT_TRUE(listener.Wait_For_Payload(Topic(sim, "availability"), "online")) << gateway->Err();
        ASSERT_TRUE(listener.Wait_For([&](const auto &last) { return last.count(Topic(sim, "settings")) > 0; }))
            << gateway->Err();
    }
    // Polls until done, at most limit.
    static bool Eventually(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
    {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms))
            if (done())
                return true;
        return done();
    }
    Json Settings() { return Json::parse(listener.Last(Topic(sim, "settings"))); }
    // The requests the booster read that change something: 'I', 'W', 'Y', 'Z'.
    std::vector<std::string> Changes_Received()
    {
        std::ifstream in(dir / "sim.log");
        std::vector<std::string> changes;
        for (std::string line; std::getline(in, line);)
            for (const char *request : {"rx 49", "rx 57", "rx 59", "rx 5A"})
                if (line.find(request) != std::string::npos)
                    changes.push_back(line.substr(line.find("rx ")));
        return changes;
    }
    std::string Store_File()
    {
        std::ifstream in(dir / "store.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(Mqtt_Fleet, Three_Boosters_Are_Three_Devices_With_Every_Entity_And_A_Lost_One_Goes_Offline_Alone)
{
    Broker_Dir dir;
    Broker broker(dir);
    Listener listener(broker.Port(), {"homeassistant/#", "doririvi/#"});
    std::vector<std::unique_ptr<Sim_Process>> sims;
    std::vector<std::unique_ptr<Child>> gateways;
    for (int k = 0; k < 3; ++k) {
        sims.push_back(std::make_unique<Sim_Process>(SIM_PROGRAM, std::vector<std::string>{}));
        gateways.push_back(Start_Gateway(broker, *sims.back(), dir / ("gateway" + std::to_string(k) + ".log")));
    }
    // The settings go at QoS 1 behind the discovery configs, the readings at
    // QoS 0: either may come first, so wait for every state a config names.
    ASSERT_TRUE(listener.Wait_For([&](const auto &last) {
        for (const auto &sim : sims) {
            const auto configs = Configs_Of(last, Node_Of(*sim));
            if (configs.size() != ENTITIES_PER_BOOSTER)
                return false;
            for (const auto &entry : configs)
                if (entry.second.contains("state_topic") && last.count(entry.second["state_topic"].template get<std::string>()) == 0)
                    return false;
        }
        return true;
    })) << gateways[0]->Err();

    const auto last = listener.Last_All();
    std::set<std::string> devices, unique_ids;
    for (const auto &sim : sims) {
        const auto configs = Configs_Of(last, Node_Of(*sim));
        for (const auto &[topic, config] : configs) {
            SCOPED_TRACE(topic);
            devices.insert(config["device"]["identifiers"][0].get<std::string>());
            EXPECT_TRUE(unique_ids.insert(config["unique_id"].get<std::string>()).second);
            EXPECT_EQ(config["device"]["sw_version"], "SIM 1.0");
            // Every state it names is there to read.
            if (config.contains("state_topic")) {
                EXPECT_EQ(last.count(config["state_topic"].get<std::string>()), 1u);
            }
            for (const Json &availability : config["availability"])
                EXPECT_EQ(last.at(availability["topic"].get<std::string>()), "online");
        }
        const std::string prefix = "homeassistant/";
        const std::string node = Node_Of(*sim);
        for (const Reading_Info &reading : Readings_Table) {
            const Json &config = configs.at(prefix + "sensor/" + node + "/" + reading.key + "/config");
            EXPECT_EQ(config["unit_of_measurement"], reading.unit);
            EXPECT_EQ(config["device_class"], reading.meaning == Reading_Meaning::VOLTAGE ? "voltage" : "current");
            EXPECT_EQ(config["state_class"], "measurement");
        }
        for (const Lamp_Info &lamp : Lamps_Table)
            EXPECT_EQ(configs.count(prefix + "binary_sensor/" + node + "/" + lamp.key + "/config"), 1u);
        for (const Setting_Info &setting : Settings_Table) {
            const std::string select = prefix + "select/" + node + "/" + setting.key + "/config";
            const std::string toggle = prefix + "switch/" + node + "/" + setting.key + "/config";
            ASSERT_EQ(configs.count(select) + configs.count(toggle), 1u) << setting.key;
            const Json &config = configs.count(select) ? configs.at(select) : configs.at(toggle);
            EXPECT_EQ(config["command_topic"], Topic(*sim, std::string(setting.key) + "/set"));
            if (configs.count(select)) {
                EXPECT_EQ(config["options"].size(), setting.entries.size());
            }
        }
        for (const Mqtt_Button &button : Mqtt_Buttons)
            EXPECT_EQ(configs.count(prefix + "button/" + node + "/" + button.key + "/config"), 1u);

        // Readings as numbers, lamps as true or false.
        const Json status = Json::parse(last.at(Topic(*sim, "status")));
        for (const Reading_Info &reading : Readings_Table)
            EXPECT_TRUE(status[reading.key].is_number()) << reading.key;
        for (const Lamp_Info &lamp : Lamps_Table)
            EXPECT_TRUE(status[lamp.key].is_boolean()) << lamp.key;
    }
    EXPECT_EQ(devices.size(), 3u);

    const std::string lost = Topic(*sims[1], "availability");
    sims[1].reset();
    EXPECT_TRUE(listener.Wait_For_Payload(lost, "offline", 8s)) << gateways[1]->Err();
    EXPECT_TRUE(Json_Field_Is(listener.Last(Topic(*sims[0], "link")), "state", "connected"));
    EXPECT_EQ(listener.Last(Topic(*sims[0], "availability")), "online");
    EXPECT_EQ(listener.Last(Topic(*sims[2], "availability")), "online");
}

TEST_F(One_Booster, A_Switch_Set_From_The_Broker_Is_Read_Back_And_The_Store_Button_Stores)
{
    const bool was_on = Settings()["soft_start"] == "On";
    const std::string wanted = was_on ? "Off" : "On";
    const std::string stored_before = Store_File();
    listener.Publish(Topic(sim, "soft_start/set"), wanted);
    ASSERT_TRUE(listener.Wait_For(
        [&](const auto &last) { return Json_Field_Is(last.at(Topic(sim, "settings")), "soft_start", wanted); }))
        << gateway->Err();
    EXPECT_EQ(Store_File(), stored_before) << "a change is not a store";
    // One frame for the change: the soft start's item 8 stepped once.
    EXPECT_EQ(Changes_Received(), std::vector<std::string>{was_on ? "rx 59 08" : "rx 5A 08"});

    listener.Publish(Topic(sim, "store/set"), MQTT_PRESS);
    EXPECT_TRUE(Eventually([&] { return Changes_Received().size() == 2; }));
    const std::string line = std::string("soft_start=") + (was_on ? "0" : "1");
    for (int k = 0; k < 100 && Store_File().find(line) == std::string::npos; ++k)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(Store_File().find(line), std::string::npos) << Store_File();
}

TEST_F(One_Booster, A_List_Setting_And_The_Fuse_Type_Go_As_One_Frame_Each_And_Are_Read_Back)
{
    const std::string limit = Settings()["current_limit"] == "25.0" ? "24.0" : "25.0";
    const std::string fuse = Settings()["fuse_type"] == "Slow Blow" ? "Fast Blow" : "Slow Blow";
    listener.Publish(Topic(sim, "current_limit/set"), limit);
    listener.Publish(Topic(sim, "fuse_type/set"), fuse);
    ASSERT_TRUE(listener.Wait_For([&](const auto &last) {
        const std::string &settings = last.at(Topic(sim, "settings"));
        return Json_Field_Is(settings, "current_limit", limit) && Json_Field_Is(settings, "fuse_type", fuse);
    })) << gateway->Err();
    // 'I' 1 with the entry's index (25.0 is entry 20), then item 10 stepped.
    EXPECT_EQ(Changes_Received(), (std::vector<std::string>{limit == "25.0" ? "rx 49 01 14" : "rx 49 01 13",
                                                           fuse == "Slow Blow" ? "rx 5A 0A" : "rx 59 0A"}));
}

TEST(Mqtt_Commands, A_Change_The_Booster_Does_Not_Take_Is_Told_And_The_State_Stays_The_Boosters)
{
    Broker_Dir dir;
    Broker broker(dir);
    Listener listener(broker.Port(), {"doririvi/#"});
    // It reads 'I' 1, the current limit, and keeps what it had.
    Sim_Process sim(SIM_PROGRAM, {"--ignore-setting", "1"});
    auto gateway = Start_Gateway(broker, sim, dir / "gateway.log");
    ASSERT_TRUE(listener.Wait_For([&](const auto &last) { return last.count(Topic(sim, "settings")) > 0; }))
        << gateway->Err();
    const std::string held = Json::parse(listener.Last(Topic(sim, "settings")))["current_limit"];
    const std::string wanted = held == "25.0" ? "24.0" : "25.0";
    listener.Publish(Topic(sim, "current_limit/set"), wanted);
    const std::string told = "did not take Current Limit (Amps) " + wanted + "; it holds " + held;
    for (int k = 0; k < 200 && gateway->Err().find(told) == std::string::npos; ++k)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(gateway->Err().find(told), std::string::npos) << gateway->Err();
    EXPECT_TRUE(Json_Field_Is(listener.Last(Topic(sim, "settings")), "current_limit", held));
}

TEST_F(One_Booster, Bad_Payloads_Change_Nothing_And_The_State_Goes_Out_Again)
{
    const Json before = Settings();
    const std::string stored_before = Store_File();
    const struct {
        const char *leaf;
        const char *payload;
    } bad[] = {
        {"current_limit/set", "99"},     {"current_limit/set", ""},        {"soft_start/set", "on"},
        {"soft_start/set", "PRESS"},     {"fuse_type/set", "Medium Blow"}, {"store/set", "press"},
        {"no_such_setting/set", "On"},   {"input_voltage/set", "12.5"},    {"current_limit/set", "20.0\n"},
        {"reset/set", "PRESS PRESS"},
    };
    const size_t sent_before = listener.Count(Topic(sim, "settings"));
    for (const auto &command : bad)
        listener.Publish(Topic(sim, command.leaf), command.payload);
    for (const auto &command : bad)
        EXPECT_TRUE(Eventually([&] {
            return gateway->Err().find("refused " + Topic(sim, command.leaf) + " \"" +
                                       Shown_Text(command.payload) + "\"") != std::string::npos;
        })) << command.leaf << " " << command.payload << "\n" << gateway->Err();
    // Each refusal publishes the settings again, for a dashboard to snap back.
    EXPECT_TRUE(Eventually([&] { return listener.Count(Topic(sim, "settings")) >= sent_before + std::size(bad); }));

    // A change the booster takes reads the settings back: the others are as they were.
    const std::string alarm = before["low_voltage_alarm"] == "On" ? "Off" : "On";
    listener.Publish(Topic(sim, "low_voltage_alarm/set"), alarm);
    ASSERT_TRUE(listener.Wait_For([&](const auto &last) {
        return Json_Field_Is(last.at(Topic(sim, "settings")), "low_voltage_alarm", alarm);
    })) << gateway->Err();
    Json after = Settings();
    after["low_voltage_alarm"] = before["low_voltage_alarm"];
    EXPECT_EQ(after, before);
    EXPECT_EQ(Store_File(), stored_before);
    // The booster heard the alarm's change alone (item 9).
    EXPECT_EQ(Changes_Received(), std::vector<std::string>{alarm == "On" ? "rx 5A 09" : "rx 59 09"});
}

// The most memory the process has held (VmHWM), in KiB; 0 when unknown.
long Peak_Kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// How often text occurs in log, and the sum of the numbers that lead the
// lines "<N> commands from the broker dropped".
size_t Occurrences(const std::string &log, const std::string &text)
{
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
        ++n;
    return n;
}
size_t Dropped_Told(const std::string &log)
{
    const std::string told = " commands from the broker dropped";
    size_t dropped = 0;
    for (size_t at = log.find(told); at != std::string::npos; at = log.find(told, at + told.size())) {
        const size_t line = log.rfind(": ", at);
        dropped += std::strtoul(log.c_str() + line + 2, nullptr, 10);
    }
    return dropped;
}

// Far more commands than the queue holds, at once: the gateway drops and
// tells the rest, holds no more than its queue (payloads longer than any
// command are not kept whole), puts on the line at most the frames of the
// commands it took, and goes on publishing and taking commands.
TEST_F(One_Booster, A_Flood_Of_Commands_Is_Bounded_Told_And_Served_Through)
{
    const std::string reset = Topic(sim, "reset/set");
    const std::string status = Topic(sim, "status");
    const long peak_before = Peak_Kib(gateway->Pid());
    ASSERT_GT(peak_before, 0);
    // Payloads far longer than any command, 1 MiB each: QoS 0, so they come
    // faster than the Tick takes them, and a queue that kept them whole
    // would hold up to 256 MiB.
    constexpr size_t HUGE_COUNT = 200;
    const std::string huge(size_t(1) << 20, 'x');
    for (size_t k = 0; k < HUGE_COUNT; ++k)
        listener.Publish(reset, huge, false, 0);
    // Presses of the statistics reset, each one frame if taken.
    constexpr size_t PRESSES = 5000;
    for (size_t k = 0; k < PRESSES; ++k)
        listener.Publish(reset, MQTT_PRESS, false, 0);
    // The flood is over once a marker behind it is refused; one may be
    // dropped with the flood, so it goes again until one is seen.
    size_t markers = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            if (gateway->Err().find("\"end of the flood\"") != std::string::npos)
                return true;
            listener.Publish(reset, "end of the flood");
            ++markers;
            return false;
        },
        30s))
        << gateway->Err();

    const std::string log = gateway->Err();
    const size_t dropped = Dropped_Told(log);
    const size_t too_long = Occurrences(log, "longer than any command");
    const size_t frames = Occurrences([&] {
        std::ifstream in(dir / "sim.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }(), "rx 59 04");
    EXPECT_GT(dropped, 0u) << "nothing dropped: the queue has no bound, or the flood was too small";
    EXPECT_GT(frames, 0u) << log;
    // Every message came to one of: a frame, a drop, a refusal; or was lost
    // before the gateway. None became two frames.
    EXPECT_LE(frames + dropped + too_long, PRESSES + HUGE_COUNT + markers) << log;
    EXPECT_GT(too_long, 0u) << log;
    // Each payload passes through the client library's buffer one at a
    // time; kept whole, the queue adds several MiB more.
    if (PEAK_MEMORY_MEANINGFUL) {
        EXPECT_LT(Peak_Kib(gateway->Pid()) - peak_before, 5 * 1024) << "the gateway held the flood";
    }

    // Still serving: readings go on, and a change is taken and read back.
    const size_t readings = listener.Count(status);
    EXPECT_TRUE(Eventually([&] { return listener.Count(status) >= readings + 3; })) << gateway->Err();
    EXPECT_EQ(listener.Last(Topic(sim, "availability")), "online");
    const std::string wanted = Settings()["soft_start"] == "On" ? "Off" : "On";
    listener.Publish(Topic(sim, "soft_start/set"), wanted);
    EXPECT_TRUE(listener.Wait_For(
        [&](const auto &last) { return Json_Field_Is(last.at(Topic(sim, "settings")), "soft_start", wanted); }))
        << gateway->Err();
}

TEST_F(One_Booster, A_Command_While_The_Link_Is_Down_Is_Refused)
{
    const std::string availability = Topic(sim, "availability");
    const std::string command = Topic(sim, "soft_start/set");
    booster.reset();
    ASSERT_TRUE(listener.Wait_For_Payload(availability, "offline", 8s)) << gateway->Err();
    listener.Publish(command, "On");
    EXPECT_TRUE(Eventually([&] {
        return gateway->Err().find("refused " + command + " \"On\": the booster's link is down") != std::string::npos;
    })) << gateway->Err();
}

TEST_F(One_Booster, A_Killed_Gateway_Is_Offline_By_Its_Will)
{
    EXPECT_EQ(listener.Last(Topic(sim, "gateway")), "online");
    gateway->Stop(SIGKILL);
    EXPECT_TRUE(listener.Wait_For_Payload(Topic(sim, "gateway"), "offline", 5s));
}

TEST_F(One_Booster, A_Stopped_Gateway_Says_Offline_And_Ends_With_Zero)
{
    EXPECT_EQ(gateway->Stop(SIGTERM), EXIT_OK) << gateway->Err();
    // Its last words were with the broker before it ended; they reach a
    // subscriber a moment later.
    EXPECT_TRUE(listener.Wait_For_Payload(Topic(sim, "gateway"), "offline", 5s));
    EXPECT_TRUE(listener.Wait_For_Payload(Topic(sim, "availability"), "offline", 5s));
    EXPECT_TRUE(listener.Wait_For(
        [&](const auto &last) { return Json_Field_Is(last.at(Topic(sim, "link")), "state", "down"); }, 5s))
        << listener.Last(Topic(sim, "link"));
}

TEST_F(One_Booster, Home_Assistant_Coming_Online_Brings_The_Discovery_Again)
{
    const std::string config = "homeassistant/sensor/" + Node_Of(sim) + "/input_voltage/config";
    listener.Publish(config, "", true); // as Home Assistant's loss of it
    ASSERT_TRUE(listener.Wait_For_Payload(config, ""));
    listener.Publish("homeassistant/status", "online");
    EXPECT_TRUE(listener.Wait_For([&](const auto &last) { return !last.at(config).empty(); }, 5s));
}

TEST_F(One_Booster, A_Broker_Restart_Is_Survived)
{
    broker.Stop();
    listener.Forget(Topic(sim, "status"));
    broker.Start();
    // The new broker holds nothing: the gateway says it all again.
    EXPECT_TRUE(listener.Wait_For(
        [&](const auto &last) {
            return last.count(Topic(sim, "status")) &&
                   last.count("homeassistant/sensor/" + Node_Of(sim) + "/input_voltage/config") &&
                   last.count(Topic(sim, "availability")) && last.at(Topic(sim, "availability")) == "online";
        },
        15s))
        << gateway->Err();
    EXPECT_NE(gateway->Err().find("lost the broker"), std::string::npos) << gateway->Err();
    // The readings of the outage were dropped, and counted.
    EXPECT_TRUE(Eventually([&] { return gateway->Err().find("were dropped while it was away") != std::string::npos; }))
        << gateway->Err();
    EXPECT_EQ(gateway->Err().find("; 0 messages were dropped"), std::string::npos) << gateway->Err();
}

TEST(Mqtt_Faults, A_Broker_That_Comes_After_The_Gateway_Is_Found)
{
    Broker_Dir dir;
    Sim_Process sim(SIM_PROGRAM, {});
    const int port = Free_Port();
    Child gateway({CLI_PROGRAM, "mqtt", "--port", sim.Path(), "--broker", "mqtt://127.0.0.1:" + std::to_string(port)},
                  dir / "gateway.log");
    // As at boot: the gateway's first tries find nobody.
    std::this_thread::sleep_for(1500ms);
    Broker broker(dir, "allow_anonymous true\n", port);
    Listener listener(broker.Port(), {"doririvi/#"});
    EXPECT_TRUE(listener.Wait_For_Payload(Topic(sim, "availability"), "online", 10s)) << gateway.Err();
    EXPECT_NE(gateway.Err().find("cannot reach the broker"), std::string::npos) << gateway.Err();
}

TEST(Mqtt_Faults, A_Booster_Unplugged_And_Plugged_Back_Is_Online_Again)
{
    Broker_Dir dir;
    Broker broker(dir);
    Listener listener(broker.Port(), {"doririvi/#"});
    auto first = std::make_unique<Sim_Process>(SIM_PROGRAM, std::vector<std::string>{});
    // The port's name stays; the device behind it goes and comes, as a
    // /dev/serial/by-id link does.
    const std::string port = dir / "booster";
    Point_Link_At(port, first->Path());
    Child gateway({CLI_PROGRAM, "mqtt", "--port", port, "--broker", broker.Url()}, dir / "gateway.log");
    const std::string availability = "doririvi/" + Clean_Topic_Part(port) + "/availability";
    ASSERT_TRUE(listener.Wait_For_Payload(availability, "online")) << gateway.Err();
    first.reset();
    ASSERT_TRUE(listener.Wait_For_Payload(availability, "offline", 8s)) << gateway.Err();
    Sim_Process second(SIM_PROGRAM, {});
    Point_Link_At(port, second.Path());
    EXPECT_TRUE(listener.Wait_For_Payload(availability, "online", 10s)) << gateway.Err();
    EXPECT_NE(gateway.Err().find("connected to " + port + " again"), std::string::npos) << gateway.Err();
}

TEST(Mqtt_Faults, A_Silent_Booster_Goes_Offline_And_Is_Tried_Again)
{
    Broker_Dir dir;
    Broker broker(dir);
    Listener listener(broker.Port(), {"doririvi/#"});
    // Each session of the simulator's answers for a second, then nothing.
    Sim_Process sim(SIM_PROGRAM, {"--silent-after", "1"});
    auto gateway = Start_Gateway(broker, sim, dir / "gateway.log");
    const std::string availability = Topic(sim, "availability");
    ASSERT_TRUE(listener.Wait_For_Payload(availability, "online")) << gateway->Err();
    ASSERT_TRUE(listener.Wait_For_Payload(availability, "offline", 8s)) << gateway->Err();
    // Its reason is out before it is offline.
    EXPECT_TRUE(Json_Field_Is(listener.Last(Topic(sim, "link")), "state", "lost")) << listener.Last(Topic(sim, "link"));
    EXPECT_TRUE(listener.Wait_For_Payload(availability, "online", 10s)) << gateway->Err();
}

// ---- logging in

struct Login : ::testing::Test {
    Broker_Dir dir;
    void SetUp() override
    {
        dir.Write("passwords", "");
        ASSERT_EQ(std::system(("mosquitto_passwd -b '" + (dir / "passwords") + "' booster right-one").c_str()), 0);
        ::chmod((dir / "passwords").c_str(), 0644);
    }
};

TEST_F(Login, A_Wrong_Password_Ends_With_Its_Own_Status_And_The_Brokers_Reason)
{
    Broker broker(dir, "allow_anonymous false\npassword_file " + (dir / "passwords") + "\n");
    Sim_Process sim(SIM_PROGRAM, {});
    dir.Write("wrong", "wrong-one\n", 0600);
    auto gateway =
        Start_Gateway(broker, sim, dir / "gateway.log", {"--username", "booster", "--password-file", dir / "wrong"});
    EXPECT_EQ(gateway->Wait(10s), EXIT_REFUSED) << gateway->Err();
    EXPECT_NE(gateway->Err().find("refused the login"), std::string::npos) << gateway->Err();

    dir.Write("right", "right-one\n", 0600);
    Listener listener(broker.Port(), {});
    (void)listener;
    auto good =
        Start_Gateway(broker, sim, dir / "good.log", {"--username", "booster", "--password-file", dir / "right"});
    EXPECT_EQ(good->Wait(3s), -1) << good->Err();
    EXPECT_EQ(good->Err().find("refused"), std::string::npos) << good->Err();
}

TEST_F(Login, A_Password_File_Others_May_Read_Is_Refused_Before_Any_Connection)
{
    Broker broker(dir);
    Sim_Process sim(SIM_PROGRAM, {});
    dir.Write("open", "right-one\n", 0644);
    auto gateway =
        Start_Gateway(broker, sim, dir / "gateway.log", {"--username", "booster", "--password-file", dir / "open"});
    EXPECT_EQ(gateway->Wait(5s), EXIT_USAGE);
    EXPECT_NE(gateway->Err().find("chmod 600"), std::string::npos) << gateway->Err();
    EXPECT_EQ(gateway->Err().find("right-one"), std::string::npos);
}

} // namespace

namespace {

// A CA of the test's own, a broker certificate for 127.0.0.1 and a client
// certificate, all signed by it.
bool Make_Certificates(const Broker_Dir &dir)
{
    const std::string d = dir / "";
    const std::string script =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key -out ca.pem && "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext "
        "-out server.pem && "
        "openssl req -newkey rsa:2048 -nodes -subj /CN=booster -keyout client.key -out client.csr && "
        "openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out client.pem && "
        "chmod 644 *.pem server.key && chmod 600 client.key";
    return std::system(("( " + script + " ) >/dev/null 2>&1").c_str()) == 0;
}

TEST(Mqtt_Tls, A_Broker_That_Wants_A_Client_Certificate_Takes_Ours)
{
    Broker_Dir dir;
    ASSERT_TRUE(Make_Certificates(dir));
    const int tls_port = Free_Port();
    Broker broker(dir, "allow_anonymous true\nlistener " + std::to_string(tls_port) + " 127.0.0.1\ncafile " +
                           (dir / "ca.pem") + "\ncertfile " + (dir / "server.pem") + "\nkeyfile " +
                           (dir / "server.key") + "\nrequire_certificate true\n");
    Listener listener(broker.Port(), {"doririvi/#"});
    Sim_Process sim(SIM_PROGRAM, {});
    Child gateway({CLI_PROGRAM, "mqtt", "--port", sim.Path(), "--broker", "mqtts://127.0.0.1:" + std::to_string(tls_port),
                   "--tls-ca", dir / "ca.pem", "--tls-cert", dir / "client.pem", "--tls-key", dir / "client.key"},
                  dir / "gateway.log");
    EXPECT_TRUE(listener.Wait_For_Payload(Topic(sim, "availability"), "online")) << gateway.Err();
}

} // namespace
