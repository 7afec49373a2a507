#include "cli/mqtt.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mosquitto.h>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/mqtt_messages.h"
#include "core/outcome_text.h"
#include "core/options.h"
#include "core/port_names.h"
#include "core/session.h"
#include "platform/port_list.h"
#include "platform/port_lock.h"
#include "platform/tick_clock.h"

namespace {

const char PROGRAM[] = "doririvi-cli";
// The broker hears from us at least this often, so a dead gateway's will
// goes out within one and a half of it.
constexpr int KEEPALIVE_S = 10;
constexpr unsigned RECONNECT_FIRST_S = 1;
constexpr unsigned RECONNECT_LAST_S = 30;
// Commands waiting for the Tick beyond this are dropped: a flood from the
// broker must not grow without bound.
constexpr size_t EVENT_QUEUE_LIMIT = 256;
// How long the disconnect may take before the port is simply closed.
constexpr int LET_GO_TICKS = 3000 / TICK_INTERVAL_MS;
// Of a refused payload, this much is shown.
constexpr size_t SHOWN_PAYLOAD = 80;
// No command's topic or payload is this long: of a longer one only this
// much is queued, to be refused and shown. With the queue's limit this
// bounds what a flood can make the gateway hold.
constexpr size_t KEPT_TEXT = 512;

// What the broker's thread hands the Tick.
struct Broker_Event {
    enum class Kind { CONNECTED, REFUSED, DISCONNECTED, MESSAGE } kind;
    int code = 0;
    std::string topic, payload; // DISCONNECTED: why, in topic
    bool cut = false;           // MESSAGE: the topic or the payload was longer than KEPT_TEXT
};

// The broker's connection, kept by a thread of its own: it connects, runs
// libmosquitto's loop, and after a failure or a loss tries again 1 s growing
// to 30 s apart, whatever the failure was (a name that does not resolve yet
// at boot, a refused TLS handshake). What it hears is queued for the Tick,
// which alone touches the session.
class Broker_Client {
public:
    Broker_Client() { mosquitto_lib_init(); }
    ~Broker_Client()
    {
        Stop();
        if (mosq_)
            mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }
    Broker_Client(const Broker_Client &) = delete;
    Broker_Client &operator=(const Broker_Client &) = delete;

    struct Login {
        std::string username, password;
        std::string ca, cert, key;
    };

    // False with why when the client cannot be set up; a broker that is
    // not there yet is tried again, not failed.
    bool Start(const Mqtt_Broker_Address &address, const Login &login, const std::string &client_id,
               const std::string &will_topic, std::vector<std::string> subscriptions, std::string &why)
    {
        address_ = address;
        subscriptions_ = std::move(subscriptions);
        mosq_ = mosquitto_new(client_id.c_str(), true, this);
        if (!mosq_) {
            why = std::string("cannot make an MQTT client: ") + std::strerror(errno);
            return false;
        }
        // The Tick's thread publishes while ours runs the loop.
        int rc = mosquitto_threaded_set(mosq_, true);
        mosquitto_connect_callback_set(mosq_, On_Connect);
        mosquitto_disconnect_callback_set(mosq_, On_Disconnect);
        mosquitto_message_callback_set(mosq_, On_Message);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_will_set(mosq_, will_topic.c_str(), static_cast<int>(std::strlen(MQTT_OFFLINE)),
                                    MQTT_OFFLINE, 1, true);
        if (rc == MOSQ_ERR_SUCCESS && !login.username.empty())
            rc = mosquitto_username_pw_set(mosq_, login.username.c_str(),
                                           login.password.empty() ? nullptr : login.password.c_str());
        if (rc == MOSQ_ERR_SUCCESS && address.tls) {
            // Without a CA file the system's certificates decide.
            rc = mosquitto_tls_set(mosq_, login.ca.empty() ? nullptr : login.ca.c_str(),
                                   login.ca.empty() ? "/etc/ssl/certs" : nullptr,
                                   login.cert.empty() ? nullptr : login.cert.c_str(),
                                   login.key.empty() ? nullptr : login.key.c_str(), nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            why = std::string("cannot set up the MQTT client: ") + mosquitto_strerror(rc);
            return false;
        }
        try {
            thread_ = std::thread([this] { Keep_Connected(); });
        } catch (const std::system_error &error) {
            why = std::string("cannot start the MQTT client's thread: ") + error.what();
            return false;
        }
        return true;
    }

    // Retained. False when it could not go (no connection): dropped.
    bool Publish(const std::string &topic, const std::string &payload, int qos)
    {
        if (!mosq_)
            return false;
        return mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                 qos, true) == MOSQ_ERR_SUCCESS;
    }

    std::deque<Broker_Event> Take_Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<Broker_Event> taken;
        taken.swap(events_);
        return taken;
    }
    size_t Dropped_Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_events_;
    }

    // A clean goodbye, after what was published: no will.
    void Stop()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        mosquitto_disconnect(mosq_);
        thread_.join();
    }

private:
    // ---- on the broker's thread: nothing here touches the session.
    void Keep_Connected()
    {
        unsigned delay = RECONNECT_FIRST_S;
        while (!Stopping()) {
            // The TCP connect goes on in the loop, so a stop is heard meanwhile.
            int rc = mosquitto_connect_async(mosq_, address_.host.c_str(), address_.port, KEEPALIVE_S);
            while (!Stopping() && rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_loop(mosq_, 1000, 1);
            if (Stopping()) {
                // What the Tick queued, the offline messages and the
                // goodbye, goes out before the thread ends.
                for (int k = 0; k < 10 && mosquitto_want_write(mosq_); ++k)
                    mosquitto_loop(mosq_, 100, 1);
                break;
            }
            if (Take_Was_Connected()) {
                delay = RECONNECT_FIRST_S;
            } else {
                const std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
                Push({Broker_Event::Kind::DISCONNECTED, rc, why, {}});
            }
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; });
            delay = std::min(delay * 2, RECONNECT_LAST_S);
        }
    }
    bool Stopping()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }
    bool Take_Was_Connected()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool was = was_connected_;
        was_connected_ = false;
        return was;
    }
    void Push(Broker_Event event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event.kind == Broker_Event::Kind::MESSAGE && events_.size() >= EVENT_QUEUE_LIMIT) {
            ++dropped_events_;
            return;
        }
        if (event.kind == Broker_Event::Kind::CONNECTED)
            was_connected_ = true;
        events_.push_back(std::move(event));
    }
    static void On_Connect(mosquitto *mosq, void *data, int rc)
    {
        auto *self = static_cast<Broker_Client *>(data);
        if (rc != 0) {
            self->Push({Broker_Event::Kind::REFUSED, rc, {}, {}});
            return;
        }
        for (const std::string &topic : self->subscriptions_)
            mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
        self->Push({Broker_Event::Kind::CONNECTED, 0, {}, {}});
    }
    static void On_Disconnect(mosquitto *, void *data, int rc)
    {
        static_cast<Broker_Client *>(data)->Push({Broker_Event::Kind::DISCONNECTED, rc, mosquitto_strerror(rc), {}});
    }
    static void On_Message(mosquitto *, void *data, const mosquitto_message *message)
    {
        Broker_Event event{Broker_Event::Kind::MESSAGE, 0, {}, {}};
        if (message->topic) {
            const size_t length = std::strlen(message->topic);
            event.topic.assign(message->topic, std::min(length, KEPT_TEXT));
            event.cut = length > KEPT_TEXT;
        }
        if (message->payload && message->payloadlen > 0) {
            const size_t length = size_t(message->payloadlen);
            event.payload.assign(static_cast<const char *>(message->payload), std::min(length, KEPT_TEXT));
            event.cut = event.cut || length > KEPT_TEXT;
        }
        static_cast<Broker_Client *>(data)->Push(std::move(event));
    }

    mosquitto *mosq_ = nullptr;
    Mqtt_Broker_Address address_;
    std::vector<std::string> subscriptions_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool was_connected_ = false;
    std::deque<Broker_Event> events_;
    size_t dropped_events_ = 0;
};

// The first line of a file only its owner may read; false with why.
bool Read_Password_File(const std::string &path, std::string &password, std::string &why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = "cannot read the password file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        why = "the password file " + path + " is not a file";
        return false;
    }
    if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        why = "the password file " + path + " may be read by others than its owner (mode " + mode +
              "); chmod 600 it";
        return false;
    }
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append(buffer, size_t(n));
    ::close(fd);
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty()) {
        why = "the password file " + path + " holds no password on its first line";
        return false;
    }
    return true;
}

// The booster's node on the broker: its USB serial number or by-id name
// where the system gives one, so it stays when it moves to another socket;
// else the port as given.
std::string Node_Of(const std::string &port, const std::string &path)
{
    if (!path.empty()) {
        char real[PATH_MAX];
        const std::string device = Port_Device_Path(path.c_str(), real, sizeof real) ? std::string(real) : path;
        for (const Port_Info &info : List_Serial_Ports()) {
            if (info.device != device && info.by_id != path)
                continue;
            if (!info.serial.empty())
                return Clean_Topic_Part(info.serial);
            if (!info.by_id.empty())
                return Clean_Topic_Part(info.by_id.substr(info.by_id.rfind('/') + 1));
        }
    }
    return Clean_Topic_Part(port);
}

// The session's front end on the broker.
class Mqtt_Gateway : public Headless_View, public Session_Events {
public:
    Mqtt_Gateway(const Cli_Options &options, Tick_Clock &clock, std::FILE *err)
        : options_(options), clock_(clock), err_(err), port_item_(Port_Item_Of(options.port)),
          port_path_(port_item_ < PORT_NAME_COUNT ? std::string() : Named_Port_Path(options.port)),
          session_(this, *this)
    {
        reported_ = No_Settings();
        awaited_ = No_Settings();
        booster_.node = Node_Of(options.port, port_path_);
        booster_.port = options.port;
        booster_.prefix = options.discovery_prefix;
    }
    ~Mqtt_Gateway() override = default;

    int Run(const Mqtt_Broker_Address &address, const Broker_Client::Login &login)
    {
        std::string why;
        const std::string client_id = std::string(MQTT_TOPIC_ROOT) + "-" + booster_.node;
        if (!broker_.Start(address, login, client_id, booster_.Gateway(),
                           {booster_.Command_Filter(), booster_.Home_Assistant_Status()}, why)) {
            Say(why);
            return EXIT_SYSTEM;
        }
        broker_name_ = address.host + ":" + std::to_string(address.port);
        // A status frame is passed on as soon as it has come, not at the
        // next Tick: the channel's thread wakes the wait below.
        Tell_Link_Arrivals(Arrived, &clock_);
        session_.Start();
        session_.Set_Close_When_Exit_Sent(true);
        session_.Set_Poll_At_Open(true);
        Set_Link("connecting", "");
        session_.Set_Reconnect(true);
        session_.Connect_Click();
        // Always ticking: the broker's commands are taken at the Tick.
        Start_Ticks();
        while (!closed_ && !(finishing_ && Let_Go_Done())) {
            if (clock_failed_) {
                clock_failed_ = false;
                Timer_Failed();
                continue;
            }
            switch (clock_.Wait()) {
            case Tick_Clock::Wake::TICK:
                session_.Tick();
                if (finishing_) {
                    if (++let_go_ticks_ > LET_GO_TICKS)
                        Close_Now_Hard();
                } else {
                    Broker_Step();
                    Availability_Step();
                }
                // A frame that waited for the Tick (a settings request was
                // going out) or came behind another is not left for the next.
                session_.Take_Arrived();
                break;
            case Tick_Clock::Wake::NUDGED:
                session_.Take_Arrived();
                break;
            case Tick_Clock::Wake::STOP:
                if (finishing_)
                    Close_Now_Hard();
                else
                    Finish(EXIT_OK);
                break;
            case Tick_Clock::Wake::FAILED:
                Timer_Failed();
                break;
            }
        }
        Session::Release_Port();
        Tell_Link_Arrivals(nullptr, nullptr);
        // Said before the goodbye, which sends no will.
        if (broker_up_) {
            Set_Link("down", "the gateway stopped");
            broker_.Publish(booster_.Availability(), MQTT_OFFLINE, 1);
            broker_.Publish(booster_.Gateway(), MQTT_OFFLINE, 1);
        }
        broker_.Stop();
        return result_;
    }

    // ---- Device_View: the values live in Device_State.
    void Enable_Ticks() override { Start_Ticks(); }
    void Show_Setting(int setting, int index) override
    {
        // As the booster sent it; only a settings frame shows settings.
        if (setting >= 0 && setting < SETTING_COUNT)
            reported_[size_t(setting)] = index;
    }
    void Settings_Shown() override
    {
        settings_seen_ = true;
        const std::string revision = session_.State().Revision_Utf8();
        if (revision != booster_.revision) {
            booster_.revision = revision;
            Publish_Discovery();
        }
        // A change the booster did not take is told; the dashboard shows
        // what the booster holds. A frame that differs may answer a request
        // sent before the change, so the settings are asked for once more
        // before the change counts as not taken.
        for (int setting = 0; setting < SETTING_COUNT; ++setting) {
            const size_t s = size_t(setting);
            if (awaited_[s] < 0)
                continue;
            if (reported_[s] == awaited_[s]) {
                awaited_[s] = -1;
            } else if (!asked_again_[s]) {
                asked_again_[s] = true;
                Session::Read_Settings_Again();
            } else {
                Say(std::string("the booster did not take ") + Settings_Table[setting].title + " " +
                    Setting_Text(setting, awaited_[s]) + "; it holds " + Setting_Text(setting, reported_[s]));
                awaited_[s] = -1;
            }
        }
        Publish_Settings();
    }
    void Status_Shown() override
    {
        answered_ = true;
        Availability_Step();
        // A frame that is not whole shows the booster is there, but is no reading.
        if (!Session::Status_Whole())
            return;
        Publish_Status();
    }
    int Port_Item() override { return port_item_; }
    const char *Port_Name(int item_index) override
    {
        return item_index == PORT_NAME_COUNT && !port_path_.empty() ? port_path_.c_str() : nullptr;
    }
    void Open_Result(bool opened) override
    {
        if (!opened && !open_failure_told_) {
            Port_Error error;
            Port_Error_Set(error, Port_Error_Kind::OTHER, 0,
                           port_path_.empty() ? options_.port.c_str() : port_path_.c_str());
            Open_Failed(error);
        }
        open_failure_told_ = false;
        if (!opened || finishing_)
            return;
        if (lost_ || waiting_told_)
            Say("connected to " + options_.port + (lost_ ? " again" : ""));
        ever_opened_ = true;
        waiting_told_ = false;
        Set_Link("connected", "");
    }

    // ---- Session_Events
    void Start_Ticks() override
    {
        if (!clock_.Running())
            clock_.Start(TICK_INTERVAL_MS);
        if (!clock_.Running())
            clock_failed_ = true;
    }
    // The broker's commands come at any time: the Tick never sleeps here.
    void Stop_Ticks() override {}
    void Open_Failed(const Port_Error &error) override
    {
        open_failure_told_ = true;
        answered_ = false;
        if (finishing_)
            return;
        const std::string device = error.device[0] ? error.device : options_.port;
        const std::string text = device + ": " + (error.text[0] ? error.text : Port_Error_Kind_Text(error.kind));
        // At the start a name that can never be a booster's port is told at
        // once; afterwards every failure is the cable's, and waited out.
        const bool waits = ever_opened_ ||
                           (error.kind != Port_Error_Kind::NO_PORT && error.kind != Port_Error_Kind::NOT_A_TERMINAL);
        Set_Link(waits ? "waiting" : "failed", text);
        if (waits && waiting_told_)
            return;
        Say(text);
        const std::string remedy = Remedy(error);
        if (!remedy.empty())
            std::fprintf(err_, "%s\n", Plain(remedy).c_str());
        if (waits) {
            Say("waiting for " + options_.port + "; " + Session::Retry_Text());
            waiting_told_ = true;
            return;
        }
        session_.Set_Reconnect(false);
        finishing_ = true;
        result_ = EXIT_PORT;
    }
    void Link_Lost(const std::string &line) override
    {
        lost_ = true;
        answered_ = false;
        if (finishing_)
            return;
        // Why first, so that whoever sees offline can read it.
        Set_Link("lost", line);
        Availability_Step();
        Say(line + "; " + Session::Retry_Text());
    }

private:
    // On the channel's receive thread: only the wake.
    static void Arrived(void *clock) { static_cast<Tick_Clock *>(clock)->Nudge(); }

    // ---- the broker, at the Tick
    void Broker_Step()
    {
        for (Broker_Event &event : broker_.Take_Events()) {
            switch (event.kind) {
            case Broker_Event::Kind::CONNECTED:
                broker_up_ = true;
                if (broker_lost_told_)
                    Say("connected to the broker " + broker_name_ + "; " +
                        std::to_string(dropped_publishes_ - dropped_publishes_told_) +
                        " messages were dropped while it was away");
                dropped_publishes_told_ = dropped_publishes_;
                broker_lost_told_ = false;
                Publish_All();
                break;
            case Broker_Event::Kind::REFUSED:
                broker_up_ = false;
                if (event.code == 4 || event.code == 5) {
                    // A wrong password does not get right by trying again.
                    Say("the broker " + broker_name_ + " refused the login: " + mosquitto_connack_string(event.code));
                    Finish(EXIT_REFUSED);
                    return;
                }
                if (!broker_lost_told_)
                    Say("the broker " + broker_name_ + " refused the connection: " +
                        mosquitto_connack_string(event.code) + "; trying again");
                broker_lost_told_ = true;
                break;
            case Broker_Event::Kind::DISCONNECTED:
                if (!broker_lost_told_)
                    Say(std::string(broker_up_ ? "lost the broker " : "cannot reach the broker ") + broker_name_ +
                        " (" + event.topic + "); trying again, " + std::to_string(RECONNECT_FIRST_S) +
                        " s growing to " + std::to_string(RECONNECT_LAST_S) +
                        " s apart; readings meanwhile are dropped");
                broker_up_ = false;
                broker_lost_told_ = true;
                break;
            case Broker_Event::Kind::MESSAGE:
                if (event.topic == booster_.Home_Assistant_Status()) {
                    // Home Assistant came back: it may have lost what it knew.
                    if (event.payload == MQTT_ONLINE)
                        Publish_All();
                } else if (event.cut) {
                    Refuse(event.topic, event.payload, "longer than any command");
                } else {
                    Command(event.topic, event.payload);
                }
                break;
            }
        }
        const size_t dropped = broker_.Dropped_Events();
        if (dropped != dropped_told_) {
            Say(std::to_string(dropped - dropped_told_) + " commands from the broker dropped: more came than " +
                std::to_string(EVENT_QUEUE_LIMIT) + " between two Ticks");
            dropped_told_ = dropped;
        }
    }

    // A command from the broker, as the window's control would give it.
    void Command(const std::string &topic, const std::string &payload)
    {
        Mqtt_Command command;
        std::string why;
        if (!Parse_Mqtt_Command(booster_, topic, payload, command, why)) {
            Refuse(topic, payload, why);
            return;
        }
        if (!Session::Link_Up() || !answered_) {
            Refuse(topic, payload, "the booster's link is down");
            return;
        }
        if (command.kind == Mqtt_Command::Kind::BUTTON) {
            const int number = Button_Number(Mqtt_Buttons[command.button].control);
            if (number == STORE_BUTTON)
                session_.Store_Click();
            else
                session_.Button_Click(number);
            return;
        }
        if (!session_.Settings_Read()) {
            Refuse(topic, payload, "the booster's settings are not read yet");
            return;
        }
        if (reported_[size_t(command.setting)] == command.index) {
            Publish_Settings(); // nothing to change: the state as it is
            return;
        }
        // As the control's change handler, then the booster says whether it took.
        session_.Operator_Chose(command.setting, command.index);
        session_.Setting_Changed(command.setting, command.index);
        Session::Read_Settings_Again();
        awaited_[size_t(command.setting)] = command.index;
        asked_again_[size_t(command.setting)] = false;
    }

    void Refuse(const std::string &topic, const std::string &payload, const std::string &why)
    {
        std::string shown = payload.substr(0, SHOWN_PAYLOAD);
        if (payload.size() > SHOWN_PAYLOAD)
            shown += "...";
        Say("refused " + Shown_Text(topic) + " \"" + Shown_Text(shown) + "\": " + why);
        // A dashboard that moved its control snaps back.
        if (settings_seen_)
            Publish_Settings();
    }

    // ---- what goes out
    void Publish(const std::string &topic, const std::string &payload, int qos = 1)
    {
        if (!broker_up_ || !broker_.Publish(topic, payload, qos))
            ++dropped_publishes_;
    }
    void Publish_Discovery()
    {
        if (!broker_up_)
            return;
        for (const Mqtt_Message &message : Discovery_Messages(booster_))
            Publish(message.topic, message.payload);
    }
    void Publish_All()
    {
        Publish_Discovery();
        Publish(booster_.Gateway(), MQTT_ONLINE);
        Publish(booster_.Availability(), online_ ? MQTT_ONLINE : MQTT_OFFLINE);
        Publish(booster_.Link(), link_payload_);
        if (status_seen_)
            Publish_Status();
        if (settings_seen_)
            Publish_Settings();
    }
    void Publish_Status()
    {
        status_seen_ = true;
        if (!broker_up_) {
            ++dropped_publishes_; // not queued: the next frame says it newer
            return;
        }
        const Device_State &state = session_.State();
        std::array<bool, LAMP_COUNT> lamps{};
        for (int k = 0; k < LAMP_COUNT; ++k)
            lamps[size_t(k)] = state.Lamp_Lit(k);
        Publish(booster_.Status(),
                Status_Payload(state.Readings(), lamps, std::atoll(state.Received().c_str()),
                               std::atoll(state.Sent().c_str())),
                0);
    }
    void Publish_Settings() { Publish(booster_.Settings(), Settings_Payload(reported_)); }
    void Set_Link(const std::string &state, const std::string &detail)
    {
        const std::string payload = Link_Payload(state, detail);
        if (payload == link_payload_)
            return;
        link_payload_ = payload;
        Publish(booster_.Link(), link_payload_);
    }
    // Online while the link is up and the booster answers.
    void Availability_Step()
    {
        if (!Session::Link_Up())
            answered_ = false;
        const bool online = answered_ && !finishing_;
        if (online == online_)
            return;
        online_ = online;
        Publish(booster_.Availability(), online ? MQTT_ONLINE : MQTT_OFFLINE);
    }

    // ---- the end
    void Finish(int code)
    {
        if (finishing_)
            return;
        finishing_ = true;
        result_ = code;
        Availability_Step();
        session_.Let_Go();
    }
    void Close_Now_Hard()
    {
        finishing_ = true;
        session_.Close();
        closed_ = true;
    }
    void Timer_Failed()
    {
        Say("the Tick's timer failed");
        result_ = EXIT_SYSTEM;
        Close_Now_Hard();
    }
    bool Let_Go_Done() const { return session_.Link_Phase() == Session::Phase::DOWN; }

    std::string Plain(const std::string &text) const
    {
        return Plain_Message(text, {&options_.port, &port_path_});
    }
    void Say(const std::string &text) { std::fprintf(err_, "%s: %s\n", PROGRAM, Plain(text).c_str()); }

    const Cli_Options &options_;
    Tick_Clock &clock_;
    std::FILE *err_;
    const int port_item_;
    const std::string port_path_;
    Session session_;
    Broker_Client broker_;
    Mqtt_Booster booster_;
    std::string broker_name_;
    // The settings as the booster last reported them, and the changes sent
    // since that the next read-back is to confirm (-1: none).
    Device_Settings reported_{};
    Device_Settings awaited_{};
    std::array<bool, SETTING_COUNT> asked_again_{};
    std::string link_payload_;
    size_t dropped_told_ = 0;
    // Messages not sent for want of the broker, and how many of them were told.
    uint64_t dropped_publishes_ = 0;
    uint64_t dropped_publishes_told_ = 0;
    int result_ = EXIT_OK;
    int let_go_ticks_ = 0;
    bool broker_up_ = false;
    bool broker_lost_told_ = false;
    bool online_ = false;
    bool answered_ = false;
    bool status_seen_ = false;
    bool settings_seen_ = false;
    bool finishing_ = false;
    bool closed_ = false;
    bool ever_opened_ = false;
    bool lost_ = false;
    bool open_failure_told_ = false;
    bool waiting_told_ = false;
    bool clock_failed_ = false;
};

} // namespace

int Run_Mqtt_Command(const Cli_Options &options, Tick_Clock &clock, std::FILE *err)
{
    auto usage = [&](const std::string &text) {
        std::fprintf(err, "%s: %s\nTry '%s --help'.\n", PROGRAM, Shown_Text(text).c_str(), PROGRAM);
        return EXIT_USAGE;
    };
    Mqtt_Broker_Address address;
    std::string why;
    if (!Parse_Broker_Url(options.broker, address, why))
        return usage("--broker " + options.broker + ": " + why);
    if (!address.tls && (options.Has(FLAG_TLS_CA) || options.Has(FLAG_TLS_CERT)))
        return usage("--tls-ca, --tls-cert and --tls-key need an mqtts:// broker");
    Broker_Client::Login login;
    login.username = options.username;
    login.ca = options.tls_ca;
    login.cert = options.tls_cert;
    login.key = options.tls_key;
    if (options.Has(FLAG_PASSWORD_FILE) && !Read_Password_File(options.password_file, login.password, why))
        return usage(why);
    return Mqtt_Gateway(options, clock, err).Run(address, login);
}
