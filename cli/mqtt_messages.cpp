/*
 * Turns the readings, lamps, settings and button tables into the topics and payloads of one
 * booster, and turns a received topic and payload back into table rows. It keeps no state and
 * talks to no broker: each function works from its arguments and constant tables. A table key ties
 * the two directions together. It is the entity's level in the discovery topic, the member its
 * template reads from the state JSON, and the level Parse_Mqtt_Command looks up.
 * Discovery_Messages and the payload builders must therefore use the same key, or an entity stays
 * without a value.
 */
#include "cli/mqtt_messages.h"

#include <charconv>
#include <cstring>

#include "cli/json.h"
#include "core/layout.h"

namespace {

// As the program names the booster.
const char *const MANUFACTURER = BOOSTER_MAKER;
const char *const MODEL = BOOSTER_MODEL;

bool Id_Char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// "{{ value_json.key }}": key is a table's, so it needs no quoting.
std::string Json_Value(const char *key) { return std::string("{{ value_json.") + key + " }}"; }

// Home Assistant groups entities into one device by the identifiers, so these depend on the node
// alone and come out the same for each entity of a booster.
Json_Line Device_Block(const Mqtt_Booster &booster)
{
    Json_Line device;
    device["identifiers"] = Json_Line::array({std::string(MQTT_TOPIC_ROOT) + "_" + booster.node});
    device["name"] = std::string(MODEL) + " " + booster.port;
    device["manufacturer"] = MANUFACTURER;
    device["model"] = MODEL;
    // An unread revision is left out rather than sent as empty text; configs built again once it
    // is known carry it.
    if (!booster.revision.empty())
        device["sw_version"] = booster.revision;
    return device;
}

// What every entity has: its ids, name, device and availability. The
// booster's own entities are there while its link is up and the gateway
// runs; the link's state while the gateway runs, to say why it is down.
Json_Line Entity(const Mqtt_Booster &booster, const char *key, const char *name, bool needs_booster)
{
    Json_Line config;
    config["name"] = name;
    // The node keeps two boosters on one broker apart: node dev_ttyUSB0 and key store give
    // doririvi_dev_ttyUSB0_store.
    config["unique_id"] = std::string(MQTT_TOPIC_ROOT) + "_" + booster.node + "_" + key;
    config["object_id"] = booster.node + "_" + key;
    config["has_entity_name"] = true;
    Json_Line availability = Json_Line::array({{{"topic", booster.Gateway()}}});
    if (needs_booster)
        availability.push_back({{"topic", booster.Availability()}});
    config["availability"] = availability;
    // With "all", each listed topic must say online. A stopped gateway thus makes the booster's
    // entities unavailable even if their own availability topic still says online.
    config["availability_mode"] = "all";
    config["payload_available"] = MQTT_ONLINE;
    config["payload_not_available"] = MQTT_OFFLINE;
    config["device"] = Device_Block(booster);
    return config;
}

Mqtt_Message Config(const Mqtt_Booster &booster, const char *component, const char *key, const Json_Line &config)
{
    // For example homeassistant/sensor/dev_ttyUSB0/link/config, with the default prefix.
    return {booster.prefix + "/" + component + "/" + booster.node + "/" + key + "/config", Line_Of(config)};
}

} // namespace

const char *Button_Name(const Mqtt_Button &button)
{
    const Control_Layout *c = Find_Control(button.control);
    // A control that is not in the layout falls back to the button's key, so the entity still gets
    // a name. The returned text belongs to the tables; the caller must not free it.
    if (!c)
        return button.key;
    return c->caption[0] != '\0' ? c->caption : c->accessible_name;
}

std::string Clean_Topic_Part(const std::string &text)
{
    std::string clean;
    for (char c : text)
        clean += Id_Char(static_cast<unsigned char>(c)) ? c : '_';
    // Empty text, or text such as "///" that leaves nothing but '_', has no first character to
    // keep; a fixed word stands in, since the result is used as a topic level and must not be
    // empty.
    const size_t first = clean.find_first_not_of('_');
    if (first == std::string::npos)
        return "port";
    // "/dev/ttyUSB0" has become "_dev_ttyUSB0": first is 1 and the last kept index 11, so 11 + 1 -
    // 1 = 11 characters are taken.
    return clean.substr(first, clean.find_last_not_of('_') + 1 - first);
}

std::vector<Mqtt_Message> Discovery_Messages(const Mqtt_Booster &booster)
{
    std::vector<Mqtt_Message> messages;
    for (const Reading_Info &reading : Readings_Table) {
        Json_Line config = Entity(booster, reading.key, reading.caption, true);
        config["state_topic"] = booster.Status();
        config["value_template"] = Json_Value(reading.key);
        config["device_class"] = reading.meaning == Reading_Meaning::VOLTAGE ? "voltage" : "current";
        config["unit_of_measurement"] = reading.unit;
        config["state_class"] = "measurement";
        config["suggested_display_precision"] = reading.decimals;
        messages.push_back(Config(booster, "sensor", reading.key, config));
    }
    for (const Lamp_Info &lamp : Lamps_Table) {
        Json_Line config = Entity(booster, lamp.key, lamp.caption, true);
        config["state_topic"] = booster.Status();
        // The lamps are JSON booleans, which a plain template would render as True or False; a
        // binary sensor expects ON or OFF by default.
        config["value_template"] = std::string("{{ 'ON' if value_json.") + lamp.key + " else 'OFF' }}";
        config["device_class"] = lamp.warning ? "problem" : "power";
        messages.push_back(Config(booster, "binary_sensor", lamp.key, config));
    }
    for (const Setting_Info &setting : Settings_Table) {
        Json_Line config = Entity(booster, setting.key, setting.title, true);
        config["state_topic"] = booster.Settings();
        config["value_template"] = Json_Value(setting.key);
        config["command_topic"] = booster.Command(setting.key);
        config["entity_category"] = "config";
        // The fuse type is a choice of two named ways, a switch is on or off.
        const bool on_off = setting.kind == Setting_Kind::SWITCH && setting.entries.data() == Switch_States;
        // The test above compares addresses, not texts: a setting is a switch only if it uses the
        // Switch_States array itself. Entry 0 is off and entry 1 is on. The entry texts serve as
        // both state and command, because Settings_Payload publishes them and Parse_Mqtt_Command
        // accepts nothing else.
        if (on_off) {
            config["payload_on"] = setting.entries[1];
            config["payload_off"] = setting.entries[0];
            config["state_on"] = setting.entries[1];
            config["state_off"] = setting.entries[0];
        } else {
            Json_Line options = Json_Line::array();
            for (const char *entry : setting.entries)
                options.push_back(entry);
            config["options"] = options;
        }
        messages.push_back(Config(booster, on_off ? "switch" : "select", setting.key, config));
    }
    for (const Mqtt_Button &button : Mqtt_Buttons) {
        Json_Line config = Entity(booster, button.key, Button_Name(button), true);
        config["command_topic"] = booster.Command(button.key);
        config["payload_press"] = MQTT_PRESS;
        messages.push_back(Config(booster, "button", button.key, config));
    }
    {
        Json_Line config = Entity(booster, "link", "Link", false);
        config["state_topic"] = booster.Link();
        config["value_template"] = Json_Value("state");
        // The same payload serves twice: "state" becomes the sensor's value, and the whole object,
        // with "detail", its attributes.
        config["json_attributes_topic"] = booster.Link();
        config["entity_category"] = "diagnostic";
        messages.push_back(Config(booster, "sensor", "link", config));
    }
    for (const char *count : {"received", "sent"}) {
        Json_Line config = Entity(booster, count, std::strcmp(count, "received") == 0 ? "RXd" : "TXd", true);
        config["state_topic"] = booster.Status();
        config["value_template"] = Json_Value(count);
        // This class lets Home Assistant take a fall in the count as a new start from zero, not as
        // a negative amount.
        config["state_class"] = "total_increasing";
        config["entity_category"] = "diagnostic";
        messages.push_back(Config(booster, "sensor", count, config));
    }
    return messages;
}

std::string Status_Payload(const std::array<Tenths, READING_COUNT> &readings, const std::array<bool, LAMP_COUNT> &lamps,
                           long long received, long long sent)
{
    Json_Line status;
    // Both arrays are in table order: element r belongs to row r, so a reordered table needs its
    // array reordered too.
    for (int r = 0; r < READING_COUNT; ++r)
        status[Readings_Table[r].key] = readings[size_t(r)].Value();
    for (int k = 0; k < LAMP_COUNT; ++k)
        status[Lamps_Table[k].key] = lamps[size_t(k)];
    status["received"] = received;
    status["sent"] = sent;
    return Line_Of(status);
}

std::string Settings_Payload(const Device_Settings &settings)
{
    Json_Line payload;
    for (int s = 0; s < SETTING_COUNT; ++s) {
        const int index = settings[size_t(s)];
        // The index is checked before it is used on the entries. A setting without a valid entry
        // keeps its key with null, so the template still finds the member.
        if (Index_In_List(s, index))
            payload[Settings_Table[s].key] = Settings_Table[s].entries[size_t(index)];
        else
            payload[Settings_Table[s].key] = nullptr;
    }
    return Line_Of(payload);
}

std::string Link_Payload(const std::string &state, const std::string &detail)
{
    Json_Line payload;
    payload["state"] = state;
    payload["detail"] = detail;
    return Line_Of(payload);
}

// The topic gives the key, which is looked up among the settings first and then among the buttons.
// command is written only on success and why only on failure.
bool Parse_Mqtt_Command(const Mqtt_Booster &booster, const std::string &topic, const std::string &payload,
                        Mqtt_Command &command, std::string &why)
{
    const std::string base = booster.Base() + "/";
    const std::string tail = "/set";
    // The length test comes first because the two slashes could overlap: for node n,
    // "doririvi/n/set" begins with the base and ends with the tail, yet holds no key. It also
    // keeps the subtractions below from wrapping. "doririvi/n/store/set" has 20 characters, less
    // 11 and 4, which leaves the 5 of "store".
    if (topic.size() <= base.size() + tail.size() || topic.compare(0, base.size(), base) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0) {
        why = "not a command topic of this booster";
        return false;
    }
    const std::string key = topic.substr(base.size(), topic.size() - base.size() - tail.size());
    for (int s = 0; s < SETTING_COUNT; ++s) {
        if (key != Settings_Table[s].key)
            continue;
        const auto &entries = Settings_Table[s].entries;
        for (size_t k = 0; k < entries.size(); ++k)
            if (payload == entries[k]) {
                command = {Mqtt_Command::Kind::SETTING, s, static_cast<int>(k), -1};
                return true;
            }
        // A matching key ends the search, so a wrong payload is reported against this setting and
        // not as an unknown entity.
        why = std::string("not one of the entries of ") + Settings_Table[s].title;
        return false;
    }
    for (int b = 0; b < MQTT_BUTTON_COUNT; ++b) {
        if (key != Mqtt_Buttons[b].key)
            continue;
        if (payload != MQTT_PRESS) {
            why = std::string("a button takes only ") + MQTT_PRESS;
            return false;
        }
        // b is the row in Mqtt_Buttons, so "reset" gives 1; the setting fields stay at -1.
        command = {Mqtt_Command::Kind::BUTTON, -1, -1, b};
        return true;
    }
    why = "no entity of that name";
    return false;
}

// address is filled in step by step, so its contents count only when the result is true.
bool Parse_Broker_Url(const std::string &url, Mqtt_Broker_Address &address, std::string &why)
{
    std::string rest;
    // rfind from position 0 can match only at the start, which makes it a prefix test. The scheme
    // sets the default port, and a port in the text replaces it at the end.
    if (url.rfind("mqtt://", 0) == 0) {
        address.tls = false;
        address.port = 1883;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        address.tls = true;
        address.port = 8883;
        rest = url.substr(8);
    } else {
        why = "needs mqtt://HOST[:PORT] or mqtts://HOST[:PORT]";
        return false;
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string port_text;
    // Brackets keep the colons of an IPv6 address apart from the one before the port. In
    // "[::1]:1884" close is 4, so the host is the 3 characters from 1, and the port text starts at
    // 6.
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            why = "an IPv6 address needs its closing ']'";
            return false;
        }
        address.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                why = "unexpected text after the address";
                return false;
            }
            port_text = rest.substr(close + 2);
            if (port_text.empty()) {
                why = "needs a port number after ':'";
                return false;
            }
        }
    } else {
        const size_t colon = rest.find(':');
        // Without a colon the position is npos, and substr takes the whole rest as the host.
        address.host = rest.substr(0, colon);
        if (colon != std::string::npos) {
            port_text = rest.substr(colon + 1);
            if (port_text.empty()) {
                why = "needs a port number after ':'";
                return false;
            }
        }
    }
    if (address.host.empty() || address.host.find_first_of("/@?# ") != std::string::npos) {
        why = "needs a host name or address";
        return false;
    }
    if (!port_text.empty()) {
        int port = 0;
        const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        // from_chars stops at the first character that is no digit, so the end test refuses
        // "1883x". A number too large for int comes back as an error, and "-1" parses but fails
        // the range.
        if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 || port > 65535) {
            why = "the port must be a number from 1 to 65535";
            return false;
        }
        address.port = port;
    }
    return true;
}
