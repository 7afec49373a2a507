// A real mosquitto broker on a loopback port of the test's own, a client
// that reads it as Home Assistant does (every retained message under a
// filter, then what follows), and doririvi-cli mqtt as a child process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mosquitto.h>

#include "tests/support/child_process.h"

using namespace std::chrono_literals;

// A folder for the broker's files: mosquitto started as root reads them
// as its own user, so the folder and what it reads are readable by all.
class Broker_Dir {
public:
    Broker_Dir()
    {
        char name[] = "/tmp/doririvi-mqtt-XXXXXX";
        if (!::mkdtemp(name))
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
        ::chmod(name, 0755);
    }
    ~Broker_Dir() { std::filesystem::remove_all(path_); }
    Broker_Dir(const Broker_Dir &) = delete;
    Broker_Dir &operator=(const Broker_Dir &) = delete;
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    void Write(const std::string &name, const std::string &text, mode_t mode = 0644) const
    {
        std::ofstream(*this / name) << text;
        ::chmod((*this / name).c_str(), mode);
    }

private:
    std::string path_;
};

// A port nobody listens on now.
inline int Free_Port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline bool Port_Listens(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool listens = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

// A child process: its standard output and error to a file.
class Child : public Child_Process {
public:
    Child(const std::vector<std::string> &argv, const std::string &err_file)
        : Child_Process(argv, Child_Stream::File(err_file), Child_Stream::File(err_file)), err_file_(err_file)
    {
    }
    std::string Err() const
    {
        std::ifstream in(err_file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string err_file_;
};

// mosquitto on 127.0.0.1:port from a config file of the test's.
class Broker {
public:
    // extra: more lines of configuration (a password file).
    explicit Broker(const Broker_Dir &dir, const std::string &extra = "allow_anonymous true\n", int port = 0)
        : dir_(dir), port_(port ? port : Free_Port())
    {
        dir.Write("mosquitto.conf", "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\n" + extra);
        Start();
    }
    void Start()
    {
        process_ = std::make_unique<Child>(std::vector<std::string>{"/usr/sbin/mosquitto", "-c", dir_ / "mosquitto.conf"},
                                           dir_ / "broker.log");
        for (int k = 0; k < 250 && !Port_Listens(port_); ++k)
            std::this_thread::sleep_for(20ms);
        if (!Port_Listens(port_))
            throw std::runtime_error("mosquitto did not start: " + process_->Err());
    }
    void Stop() { process_.reset(); }
    int Port() const { return port_; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

private:
    const Broker_Dir &dir_;
    int port_;
    std::unique_ptr<Child> process_;
};

// Reads the broker as Home Assistant does: subscribes, takes the retained
// messages, then each one that comes; and publishes as a dashboard does.
class Listener {
public:
    Listener(int port, const std::vector<std::string> &filters)
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_connect_callback_set(mosq_, [](mosquitto *m, void *data, int rc) {
            auto *self = static_cast<Listener *>(data);
            if (rc == 0)
                for (const std::string &filter : self->filters_)
                    mosquitto_subscribe(m, nullptr, filter.c_str(), 1);
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto *, void *data, const mosquitto_message *message) {
            auto *self = static_cast<Listener *>(data);
            std::string payload(static_cast<const char *>(message->payload), size_t(message->payloadlen));
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->last_[message->topic] = payload;
            self->all_.push_back({message->topic, payload});
            self->changed_.notify_all();
        });
        filters_ = filters;
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        if (mosquitto_connect(mosq_, "127.0.0.1", port, 10) != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("the test's client cannot connect");
        mosquitto_loop_start(mosq_);
    }
    ~Listener()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, true);
        mosquitto_destroy(mosq_);
    }

    void Publish(const std::string &topic, const std::string &payload, bool retain = false, int qos = 1)
    {
        mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos,
                          retain);
    }

    // Waits until done holds of the last payload by topic; false on time out.
    bool Wait_For(const std::function<bool(const std::map<std::string, std::string> &)> &done,
                  std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(last_); });
    }
    bool Wait_For_Payload(const std::string &topic, const std::string &payload, std::chrono::milliseconds limit = 10s)
    {
        return Wait_For(
            [&](const std::map<std::string, std::string> &last) {
                const auto found = last.find(topic);
                return found != last.end() && found->second == payload;
            },
            limit);
    }
    std::string Last(const std::string &topic)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = last_.find(topic);
        return found == last_.end() ? std::string() : found->second;
    }
    std::map<std::string, std::string> Last_All()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return last_;
    }
    // How many messages came on topic so far.
    size_t Count(const std::string &topic)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto &message : all_)
            n += message.first == topic ? 1 : 0;
        return n;
    }
    void Forget(const std::string &topic)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        last_.erase(topic);
    }

private:
    mosquitto *mosq_ = nullptr;
    std::vector<std::string> filters_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> last_;
    std::vector<std::pair<std::string, std::string>> all_;
};
