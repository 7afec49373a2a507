// What doririvi-cli mqtt says on the broker, apart from the broker: the
// topics of one booster, its Home Assistant discovery configs, its state
// payloads, and the commands it takes. Every entity comes from a row of the
// readings, lamps or settings table, or of Mqtt_Buttons.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/device_settings.h"
#include "core/readings_table.h"

// The operator's buttons a dashboard may press, by the window's control.
// Each is named as the window names its control (caption, else its
// accessible name).
struct Mqtt_Button {
    const char *key;
    const char *control; // "BitBtn2": Session's number through Button_Number
};
inline constexpr Mqtt_Button Mqtt_Buttons[] = {
    {"store", "BitBtn2"},
    {"reset", "BitBtn3"},
    {"output_voltage_up", "BitBtn10"},
    {"output_voltage_down", "BitBtn11"},
};
// "Write Data", "Output voltage up".
const char *Button_Name(const Mqtt_Button &button);
constexpr int MQTT_BUTTON_COUNT = static_cast<int>(std::size(Mqtt_Buttons));
inline constexpr char MQTT_PRESS[] = "PRESS";

// Our own topics begin with this; discovery's with the prefix given.
inline constexpr char MQTT_TOPIC_ROOT[] = "doririvi";
inline constexpr char MQTT_ONLINE[] = "online";
inline constexpr char MQTT_OFFLINE[] = "offline";

// A topic level made from text we do not choose (a port's name): the
// wildcards, the level separator, control bytes and anything else Home
// Assistant does not take in an id become '_', and '_' at either end go.
// "/dev/ttyUSB0" gives "dev_ttyUSB0"; never empty.
std::string Clean_Topic_Part(const std::string &text);

struct Mqtt_Message {
    std::string topic;
    std::string payload;
};

// One booster's names on the broker.
struct Mqtt_Booster {
    std::string node;        // cleaned: the discovery's node_id and our topics' level
    std::string port;        // as given on the command line, for its name
    std::string revision;    // the booster's, once read; empty before
    std::string prefix = "homeassistant";

    std::string Base() const { return std::string(MQTT_TOPIC_ROOT) + "/" + node; }
    // online while the booster's link is up and answering; offline else.
    std::string Availability() const { return Base() + "/availability"; }
    // online while the gateway runs; the broker's will makes it offline.
    std::string Gateway() const { return Base() + "/gateway"; }
    // JSON: the readings, the lamps and the RXd/TXd counts of a status frame.
    std::string Status() const { return Base() + "/status"; }
    // JSON: each setting's text as the booster last reported it.
    std::string Settings() const { return Base() + "/settings"; }
    // JSON: the link's state and why.
    std::string Link() const { return Base() + "/link"; }
    std::string Command(const char *key) const { return Base() + "/" + key + "/set"; }
    std::string Command_Filter() const { return Base() + "/+/set"; }
    // Where Home Assistant says it is online again.
    std::string Home_Assistant_Status() const { return prefix + "/status"; }
};

// Every retained discovery config, one per entity.
std::vector<Mqtt_Message> Discovery_Messages(const Mqtt_Booster &booster);

std::string Status_Payload(const std::array<Tenths, READING_COUNT> &readings, const std::array<bool, LAMP_COUNT> &lamps,
                           long long received, long long sent);
// A setting outside its list (or not reported) is null.
std::string Settings_Payload(const Device_Settings &settings);
// state: connecting, connected, waiting, lost, failed, down.
std::string Link_Payload(const std::string &state, const std::string &detail);

// A command from the broker, checked against the tables.
struct Mqtt_Command {
    enum class Kind { SETTING, BUTTON } kind = Kind::SETTING;
    int setting = -1; // a row of Settings_Table
    int index = -1;   // its entry
    int button = -1;  // a row of Mqtt_Buttons
};
// False, with why, for a topic that is no command of this booster or a
// payload its entity does not take (an entry of its list, exactly; PRESS
// for a button).
bool Parse_Mqtt_Command(const Mqtt_Booster &booster, const std::string &topic, const std::string &payload,
                        Mqtt_Command &command, std::string &why);

// mqtt://HOST[:PORT], mqtts://HOST[:PORT] (HOST may be [v6]); false with why.
struct Mqtt_Broker_Address {
    std::string host;
    int port = 1883;
    bool tls = false;
};
bool Parse_Broker_Url(const std::string &url, Mqtt_Broker_Address &address, std::string &why);
