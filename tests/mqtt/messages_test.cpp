// What doririvi-cli mqtt says on the broker, without one: topic levels from
// port names, the broker's address, the commands it takes, and a discovery
// config for every row of the tables.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "cli/mqtt_messages.h"

namespace {

using Json = nlohmann::json;

// Bytes are replaced one for one with an underscore, so the newline and \x01 in "tty\n\x01x" give
// two. Replacements at either end are gone from the result: the leading slash of "/dev/ttyUSB0"
// leaves no trace, nor do the two bytes after "caf". A name with nothing left becomes "port",
// since an empty part would make an empty topic level.
TEST(Mqtt_Topic_Part, Wildcards_Separators_And_Control_Bytes_Never_Reach_A_Topic)
{
    const struct {
        const char *port, *part;
    } cases[] = {
        {"/dev/ttyUSB0", "dev_ttyUSB0"},
        {"COM3", "COM3"},
        {"a+b#c", "a_b_c"},
        {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "dev_serial_by-id_usb-FTDI_FT232R-if00-port0"},
        {"tty\n\x01x", "tty__x"},
        {"///", "port"},
        {"", "port"},
        {"caf\xc3\xa9", "caf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Clean_Topic_Part(c.port), c.part) << c.port;
}

TEST(Mqtt_Broker_Url, Reads_Host_Port_And_Tls)
{
    // Without a port the scheme picks it: 1883 for mqtt, 8883 for mqtts. Brackets around an IPv6
    // host are dropped and a closing slash is accepted. Ports run from 1 to 65535, so 0 and 65536
    // are refused, as are an empty port, trailing text as in "12x" and a user name before the
    // host.
    const struct {
        const char *url;
        bool ok;
        const char *host;
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://broker.local", true, "broker.local", 1883, false},
        {"mqtt://127.0.0.1:1884", true, "127.0.0.1", 1884, false},
        {"mqtts://broker", true, "broker", 8883, true},
        {"mqtts://[::1]:8884/", true, "::1", 8884, true},
        {"mqtt://[::1]", true, "::1", 1883, false},
        {"http://broker", false, "", 0, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://host:", false, "", 0, false},
        {"mqtt://host:0", false, "", 0, false},
        {"mqtt://host:65536", false, "", 0, false},
        {"mqtt://host:12x", false, "", 0, false},
        {"mqtt://user@host", false, "", 0, false},
        {"mqtt://[::1", false, "", 0, false},
    };
    for (const auto &c : cases) {
        Mqtt_Broker_Address address;
        std::string why;
        // ASSERT, because the address is worth comparing only after the expected outcome; why is
        // printed for an unexpected refusal.
        ASSERT_EQ(Parse_Broker_Url(c.url, address, why), c.ok) << c.url << ": " << why;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
        EXPECT_EQ(address.tls, c.tls);
    }
}

TEST(Mqtt_Command, Takes_Only_Entries_Of_The_Settings_Table_And_Press_For_Buttons)
{
    Mqtt_Booster booster;
    booster.node = "b1";
    // An index is the payload's place in the setting's list: "5.0" is entry 0 of the current limit
    // and "30.0" entry 25, while "31.0" is not in it. The text must match an entry exactly, which
    // rules out "5", " 5.0" and "ON". Refused topics are those of a reading, another node, an
    // empty key or a missing /set.
    const struct {
        const char *topic, *payload;
        bool ok;
        // -1 marks the half of a command that does not apply; in refused rows these three are
        // fillers and are not compared.
        int setting, index, button;
    } cases[] = {
        {"doririvi/b1/current_limit/set", "5.0", true, 0, 0, -1},
        {"doririvi/b1/current_limit/set", "30.0", true, 0, 25, -1},
        {"doririvi/b1/slow_blow_time/set", "1Sec", true, 5, 9, -1},
        {"doririvi/b1/soft_start/set", "On", true, FIRST_SWITCH_SETTING + 3, 1, -1},
        {"doririvi/b1/fuse_type/set", "Fast Blow", true, FUSE_TYPE_SETTING, 0, -1},
        {"doririvi/b1/store/set", "PRESS", true, -1, -1, 0},
        {"doririvi/b1/output_voltage_down/set", "PRESS", true, -1, -1, 3},
        {"doririvi/b1/current_limit/set", "31.0", false, 0, 0, 0},
        {"doririvi/b1/current_limit/set", "5", false, 0, 0, 0},
        {"doririvi/b1/current_limit/set", " 5.0", false, 0, 0, 0},
        {"doririvi/b1/soft_start/set", "ON", false, 0, 0, 0},
        {"doririvi/b1/soft_start/set", "1", false, 0, 0, 0},
        {"doririvi/b1/store/set", "", false, 0, 0, 0},
        {"doririvi/b1/input_voltage/set", "12.5", false, 0, 0, 0},
        {"doririvi/b2/soft_start/set", "On", false, 0, 0, 0},
        {"doririvi/b1/soft_start", "On", false, 0, 0, 0},
        {"doririvi/b1//set", "On", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        Mqtt_Command command;
        std::string why;
        ASSERT_EQ(Parse_Mqtt_Command(booster, c.topic, c.payload, command, why), c.ok) << c.topic << " " << c.payload;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(command.setting, c.setting) << c.topic;
        EXPECT_EQ(command.index, c.index) << c.topic;
        EXPECT_EQ(command.button, c.button) << c.topic;
    }
}

// Every row of the tables is an entity, and no two share an id.
TEST(Mqtt_Discovery, Every_Table_Row_Is_One_Entity_Of_The_Booster)
{
    Mqtt_Booster booster;
    booster.node = "b1";
    booster.port = "/dev/ttyUSB0";
    booster.prefix = "ha";
    std::map<std::string, Json> configs;
    std::set<std::string> ids;
    for (const Mqtt_Message &message : Discovery_Messages(booster)) {
        const Json config = Json::parse(message.payload);
        EXPECT_TRUE(ids.insert(config["unique_id"].get<std::string>()).second) << message.topic;
        EXPECT_EQ(config["device"]["identifiers"][0], "doririvi_b1");
        EXPECT_FALSE(config["device"].contains("sw_version")) << "not before the booster says it";
        // Keyed by topic, so two messages on one topic would leave the map an entry short and fail
        // the size check below.
        configs[message.topic] = config;
    }
    auto config = [&](const std::string &component, const char *key) -> const Json & {
        // Static, since the lambda returns a reference that must outlive the call; null stands for
        // a missing topic.
        static const Json none;
        const auto found = configs.find("ha/" + component + "/b1/" + key + "/config");
        return found == configs.end() ? none : found->second;
    };
    for (const Reading_Info &reading : Readings_Table) {
        const Json &c = config("sensor", reading.key);
        // Stops here for a missing row, as indexing a const null Json by key throws.
        ASSERT_FALSE(c.is_null()) << reading.key;
        EXPECT_EQ(c["state_topic"], booster.Status());
        EXPECT_EQ(c["suggested_display_precision"], reading.decimals);
    }
    for (const Lamp_Info &lamp : Lamps_Table)
        EXPECT_EQ(config("binary_sensor", lamp.key)["state_topic"], booster.Status()) << lamp.key;
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const Setting_Info &setting = Settings_Table[s];
        // The switches are one unbroken run of the table, from the first bound up to but not
        // including the fuse type, which is offered as a list.
        const bool toggle = s >= FIRST_SWITCH_SETTING && s < FUSE_TYPE_SETTING;
        const Json &c = config(toggle ? "switch" : "select", setting.key);
        ASSERT_FALSE(c.is_null()) << setting.key;
        EXPECT_EQ(c["command_topic"], booster.Command(setting.key));
        if (!toggle) {
            for (size_t k = 0; k < setting.entries.size(); ++k)
                EXPECT_EQ(c["options"][k], setting.entries[k]);
        }
    }
    for (const Mqtt_Button &button : Mqtt_Buttons)
        EXPECT_EQ(config("button", button.key)["payload_press"], MQTT_PRESS) << button.key;
    // The 3 are entities outside the tables, the link sensor among them; an exact count catches an
    // extra config as well as a lost one.
    EXPECT_EQ(configs.size(), size_t(READING_COUNT + LAMP_COUNT + SETTING_COUNT + MQTT_BUTTON_COUNT + 3));
    // The link's state stays readable while the booster is away.
    EXPECT_EQ(config("sensor", "link")["availability"].size(), 1u);
}

} // namespace
