// doririvi-cli mqtt against doririvi-cli record in the same run, each on a
// simulator of its own, for a minute (or argv[1] seconds): the CPU of each,
// and the latency from a status frame on the line to its message at a
// subscriber. The mqtt process's line runs through this program, which
// notes when each status frame's last byte passes; a local mosquitto on a
// loopback port of its own carries the messages. Figures only, no verdict.
// With BENCH_ROWS=1 the figures come as Markdown table rows (bench/run.sh).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <mosquitto.h>

#include "tests/support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds the path of a program in this binary's own folder by cutting argv0 at its last slash:
// "build/bench/mqtt_bench" with "doririvi-cli" gives "build/bench/doririvi-cli". Without a slash
// the current folder is used.
std::string Beside_Me(const char *argv0, const char *name)
{
    std::string dir = argv0;
    const size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" + name;
}

// On-CPU time of all the process's threads, from the scheduler.
double Process_Sched_Seconds(pid_t pid)
{
    // Reads the schedstat of each entry under task, whose first field is that thread's time on a
    // CPU in nanoseconds. The sum runs from each thread's start, so callers take it twice and use
    // the difference. A process whose task folder cannot be opened counts as 0.
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns / 1e9;
    }
    ::closedir(dir);
    return total;
}

using Process = std::unique_ptr<Child_Process>;

// Standard error to /dev/null; standard output where out says.
Process Spawn(const std::vector<std::string> &args, Child_Stream out = Child_Stream::Inherit())
{
    return std::make_unique<Child_Process>(args, out, Child_Stream::Null());
}

// A simulator on a pseudo-terminal of its own: its path.
std::string Start_Sim(const std::string &program, const std::vector<std::string> &extra, Process &sim)
{
    // Standard output has to be a pipe here, because the first line the simulator prints is taken
    // as the path of its pseudo-terminal. The process itself goes to the caller through sim, who
    // has to keep it for as long as the line is needed.
    std::vector<std::string> args = {program, "--seed", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    sim = Spawn(args, Child_Stream::Pipe());
    return sim->First_Line();
}

// A pseudo-terminal in raw mode: its master, and its slave's path.
int Open_Pty(std::string &path)
{
    // The slave can be opened only after grantpt and unlockpt, so the path is handed out after
    // both. On failure the result is -1 and path is left as it was.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return -1;
    path = ::ptsname(master);
    // Raw mode turns off echo, line buffering and the translation of control characters, any of
    // which would alter or hold back the binary frames.
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
    return master;
}

int Free_Port()
{
    // Binding with port 0, left so by the zeroed address, makes the kernel pick an unused port,
    // and getsockname then tells which. The socket is closed before returning so that the broker
    // can bind the same number.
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

bool Port_Listens(int port)
{
    // Probes by connecting: on loopback the connection succeeds as soon as something listens and
    // is refused at once otherwise, so callers can poll with it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool listens = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

// The status frames passing through the relay, by when their last byte did.
struct Line_Watch {
    // The relay thread appends while main clears and reads, so each access to frames takes this
    // lock. Times are appended in the order they are taken, which keeps the vector sorted for the
    // binary search in main.
    std::mutex mutex;
    std::vector<Clock::time_point> frames;
};

// Copies bytes both ways between the simulator's line and the program's,
// noting each 'B' frame's end on its way to the program.
void Relay(int sim_side, int program_side, Line_Watch &watch, std::atomic<bool> &stop)
{
    // The parser's state lives outside the loop because a frame may be split over several reads.
    // 0xFD starts a frame, also in the middle of another, and 0xFE ends it.
    bool in_frame = false;
    size_t at = 0;
    bool status = false;
    pollfd fds[2] = {{sim_side, POLLIN, 0}, {program_side, POLLIN, 0}};
    char buffer[512];
    while (!stop) {
        // The 100 ms limit lets the loop see stop even when both lines are silent.
        if (::poll(fds, 2, 100) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(sim_side, buffer, sizeof buffer);
            // Counts the bytes of this buffer already passed on. With 40 bytes read and a status
            // frame ending at index 24, bytes 0 to 24 are written first and the time is noted,
            // then written is 25 and the write after the loop sends the other 15. A failed or
            // empty read leaves both n and written with nothing to send.
            ssize_t written = 0;
            for (ssize_t k = 0; k < n; ++k) {
                const auto byte = static_cast<unsigned char>(buffer[k]);
                if (byte == 0xFD) {
                    in_frame = true;
                    at = 0;
                    status = false;
                } else if (in_frame && byte == 0xFE) {
                    in_frame = false;
                    if (status) {
                        // Noted once the frame is whole on the program's line.
                        if (::write(program_side, buffer + written, size_t(k + 1 - written)) != k + 1 - written)
                            return;
                        written = k + 1;
                        std::lock_guard<std::mutex> lock(watch.mutex);
                        watch.frames.push_back(Clock::now());
                    }
                } else if (in_frame && at++ < 3 && byte == 'B') {
                    // Only the first three bytes after 0xFD can mark a status frame: at is 0, 1
                    // and 2 for them. A 'B' from the fourth byte on is taken as data and changes
                    // nothing.
                    status = true;
                }
            }
            if (n > written && ::write(program_side, buffer + written, size_t(n - written)) != n - written)
                return;
        }
        // The way back to the simulator needs no parsing, since only frames going towards the
        // program are timed.
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(program_side, buffer, sizeof buffer);
            if (n > 0 && ::write(sim_side, buffer, size_t(n)) != n)
                return;
        }
        // poll reports a hang-up or an error without being asked and returns at once while it
        // lasts, so without a pause this loop would spin and take CPU time from the processes
        // being measured.
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // an end reopening: wait
        }
    }
}

// mosquitto on a loopback port of its own, from a config file in a folder
// its own user may read (it drops root for it); null when it did not start.
Process Start_Broker(char *dir, int &port)
{
    // mkdtemp replaces the X's in the caller's array, so afterwards dir holds the real folder
    // name, which the caller uses to remove it. The folder is created with mode 0700, hence the
    // wider mode set next.
    if (!::mkdtemp(dir))
        return nullptr;
    ::chmod(dir, 0755);
    port = Free_Port();
    const std::string config = std::string(dir) + "/mosquitto.conf";
    // The temporary stream is closed at the end of this statement, so the whole config is on disk
    // before the broker is started on it.
    std::ofstream(config) << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
    ::chmod(config.c_str(), 0644);
    Process broker = Spawn({"/usr/sbin/mosquitto", "-c", config});
    // Waits up to 250 times 20 ms, about 5 s, and goes on as soon as the port answers.
    for (int k = 0; k < 250 && !Port_Listens(port); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!Port_Listens(port)) {
        std::fprintf(stderr, "mqtt_bench: mosquitto did not start\n");
        return nullptr;
    }
    return broker;
}

// Proportional set size: the shared libraries' pages split among the
// processes that map them, so that a sum over the fleet means something.
long Pss_Kib(pid_t pid)
{
    // The colon in the prefix keeps other fields that begin with Pss, such as Pss_Dirty, from
    // matching. The value is in kB, and 0 stands for a file that cannot be read or has no such
    // line.
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Pss:", 0) == 0)
            return std::atol(line.c_str() + 4);
    return 0;
}

// Each booster's status messages, against its frames: the message's own
// count of frames received tells how many there were.
struct Fleet_Count {
    // A negative first means no message counted yet. With first 40 and last 99 there were 60
    // frames, so 58 messages mean 2 lost.
    long first = -1, last = -1;
    size_t messages = 0;
};
// Shared between main and mosquitto's loop thread, which runs the message callback, so nodes and
// counting are used under the mutex. The map's key is the topic, which gives each booster an entry
// of its own.
struct Fleet_Subscriber {
    std::mutex mutex;
    std::map<std::string, Fleet_Count> nodes;
    bool counting = false;
};

// Boosters each with its own mqtt process and simulator, into one broker.
int Run_Fleet(const char *argv0, int count, double seconds, bool rows)
{
    char dir[] = "/tmp/doririvi-mqtt-fleet-XXXXXX";
    int broker_port = 0;
    Process broker = Start_Broker(dir, broker_port);
    if (!broker)
        return 1;
    Fleet_Subscriber subscriber;
    mosquitto_lib_init();
    mosquitto *mosq = mosquitto_new(nullptr, true, &subscriber);
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *data, const mosquitto_message *message) {
        auto *self = static_cast<Fleet_Subscriber *>(data);
        const std::string payload(static_cast<const char *>(message->payload), size_t(message->payloadlen));
        const size_t at = payload.find("\"received\":");
        // A retained message is one the broker stored earlier and delivers on subscribing, so it
        // tells nothing about the traffic being counted.
        if (message->retain || at == std::string::npos)
            return;
        // The searched key, with its quotes and colon, is 11 characters long, so the number is
        // read from right behind it.
        const long received = std::atol(payload.c_str() + at + 11);
        std::lock_guard<std::mutex> lock(self->mutex);
        if (!self->counting)
            return;
        Fleet_Count &node = self->nodes[message->topic];
        if (node.first < 0)
            node.first = received;
        node.last = received;
        ++node.messages;
    });
    if (mosquitto_connect(mosq, "127.0.0.1", broker_port, 10) != MOSQ_ERR_SUCCESS)
        return 1;
    // The + stands for exactly one topic level, so a single subscription covers all the boosters.
    mosquitto_subscribe(mosq, nullptr, "doririvi/+/status", 0);
    mosquitto_loop_start(mosq);

    // Sized up front so that Start_Sim can fill each slot in place, while the gateways are
    // appended as their ports become known.
    std::vector<Process> sims(static_cast<size_t>(count));
    std::vector<Process> gateways;
    for (Process &sim : sims) {
        const std::string port = Start_Sim(Beside_Me(argv0, "doririvi-sim"), {}, sim);
        gateways.push_back(Spawn({Beside_Me(argv0, "doririvi-cli"), "mqtt", "--port", port, "--broker",
                                  "mqtt://127.0.0.1:" + std::to_string(broker_port)}));
    }
    // Everyone connected and past the settings: then counted.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // Adds up the broker and the gateways only; the simulators and this program stay out of the
    // figure.
    auto cpu = [&] {
        double total = Process_Sched_Seconds(broker->Pid());
        for (const Process &gateway : gateways)
            total += Process_Sched_Seconds(gateway->Pid());
        return total;
    };
    {
        std::lock_guard<std::mutex> lock(subscriber.mutex);
        subscriber.counting = true;
    }
    const double cpu0 = cpu();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = cpu() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // Memory is read while the gateways and the broker still run, since a process that has ended
    // has no memory map left to read.
    long gateway_pss = 0;
    for (const Process &gateway : gateways)
        gateway_pss += Pss_Kib(gateway->Pid());
    const long broker_pss = Pss_Kib(broker->Pid());
    size_t messages = 0;
    long frames = 0;
    size_t nodes = 0;
    {
        std::lock_guard<std::mutex> lock(subscriber.mutex);
        // Counting ends before the gateways are told to stop, so nothing sent during their
        // shutdown enters the totals.
        subscriber.counting = false;
        nodes = subscriber.nodes.size();
        for (const auto &[topic, node] : subscriber.nodes) {
            messages += node.messages;
            frames += node.last - node.first + 1;
        }
    }
    // Each told first, then each waited for: they end side by side.
    for (const Process &gateway : gateways)
        gateway->Signal(SIGTERM);
    for (const Process &gateway : gateways)
        gateway->Wait();
    mosquitto_disconnect(mosq);
    // Once the loop thread has ended no callback can reach subscriber any more, so the client can
    // be destroyed. The broker is stopped after its clients.
    mosquitto_loop_stop(mosq, true);
    mosquitto_destroy(mosq);
    for (const Process &sim : sims)
        sim->Signal(SIGTERM);
    for (const Process &sim : sims)
        sim->Wait();
    broker->Stop(SIGTERM);
    std::filesystem::remove_all(dir);

    const double percent = wall > 0 ? used / wall * 100.0 : 0;
    const long lost = frames - static_cast<long>(messages);
    if (rows) {
        std::printf("| Fleet: %d boosters, each with its mqtt process, into one broker | %.1f %% of one core in all "
                    "(%.3f %% a booster), %.1f MiB (gateways %.1f MiB, broker %.1f MiB) | - | mqtt_bench --fleet: "
                    "on-CPU time of the gateways and the broker over %.0f s; their proportional set size (PSS, shared pages split) at the end |\n",
                    count, percent, percent / count, double(gateway_pss + broker_pss) / 1024,
                    double(gateway_pss) / 1024, double(broker_pss) / 1024, wall);
        std::printf("| Fleet: status messages lost at the subscriber | %ld of %ld frames (%zu of %d boosters "
                    "heard) | 0 | mqtt_bench --fleet: messages per booster against its own count of frames |\n",
                    lost, frames, nodes, count);
    } else {
        std::printf("fleet: %d boosters for %.0f s: CPU %.1f %% of one core (gateways and broker), memory %.1f MiB "
                    "(gateways %.1f, broker %.1f)\n",
                    count, wall, percent, double(gateway_pss + broker_pss) / 1024, double(gateway_pss) / 1024,
                    double(broker_pss) / 1024);
        std::printf("fleet: %ld of %ld status frames lost at the subscriber; %zu of %d boosters heard\n", lost,
                    frames, nodes, count);
    }
    // Here the exit status is a verdict: 0 only when no message was lost and each of the count
    // boosters was heard at least once.
    return lost == 0 && nodes == size_t(count) ? 0 : 1;
}

// Arrival times of live status messages, appended by mosquitto's loop thread and read by main,
// both under the mutex.
struct Subscriber {
    std::mutex mutex;
    std::vector<Clock::time_point> arrivals;
};

} // namespace

// In the plain run a status frame goes from the simulator through sim_side, the relay and
// program_side to the mqtt process, then over the broker to the subscriber. The record process
// reads a simulator directly, without the relay, and serves as the yardstick for CPU.
int main(int argc, char **argv)
{
    const char *rows_env = std::getenv("BENCH_ROWS");
    const bool rows = rows_env && *rows_env == '1';
    // --fleet N [seconds]: the scale run.
    if (argc > 2 && std::strcmp(argv[1], "--fleet") == 0)
        return Run_Fleet(argv[0], std::atoi(argv[2]), argc > 3 ? std::atof(argv[3]) : 120.0, rows);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const std::string sim_program = Beside_Me(argv[0], "doririvi-sim");
    const std::string cli_program = Beside_Me(argv[0], "doririvi-cli");

    char dir[] = "/tmp/doririvi-mqtt-bench-XXXXXX";
    int broker_port = 0;
    Process broker = Start_Broker(dir, broker_port);
    if (!broker)
        return 1;

    // The mqtt process's booster, through the relay.
    Process sim_mqtt, sim_record;
    std::string sim_side_path, program_side_path;
    const int sim_side = Open_Pty(sim_side_path);
    const int program_side = Open_Pty(program_side_path);
    // Held open, so that the master reads no hang-up before the simulator opens it.
    const int sim_side_hold = ::open(sim_side_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // This simulator is given its line instead of making one, so its path is already known and its
    // output can be dropped.
    sim_mqtt = Spawn({sim_program, "--seed", "1", "--port", sim_side_path}, Child_Stream::Null());
    Line_Watch watch;
    std::atomic<bool> stop{false};
    std::thread relay(Relay, sim_side, program_side, std::ref(watch), std::ref(stop));

    const std::string record_port = Start_Sim(sim_program, {}, sim_record);
    if (record_port.empty()) {
        std::fprintf(stderr, "mqtt_bench: the simulator gave no port\n");
        return 1;
    }

    Subscriber subscriber;
    mosquitto_lib_init();
    mosquitto *mosq = mosquitto_new(nullptr, true, &subscriber);
    mosquitto_message_callback_set(mosq, [](mosquitto *, void *data, const mosquitto_message *message) {
        if (message->retain)
            return;
        auto *self = static_cast<Subscriber *>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->arrivals.push_back(Clock::now());
    });
    if (mosquitto_connect(mosq, "127.0.0.1", broker_port, 10) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "mqtt_bench: no broker\n");
        return 1;
    }
    mosquitto_subscribe(mosq, nullptr, "doririvi/+/status", 0);
    mosquitto_loop_start(mosq);

    // Only the unique name is wanted: the file made by mkstemp is closed and removed again, so
    // record is given a path that does not exist yet.
    char csv[] = "/tmp/doririvi-mqtt-bench-record-XXXXXX";
    const int csv_fd = ::mkstemp(csv);
    if (csv_fd >= 0)
        ::close(csv_fd);
    ::unlink(csv);
    const auto start = Clock::now();
    Process gateway_process = Spawn(
        {cli_program, "mqtt", "--port", program_side_path, "--broker", "mqtt://127.0.0.1:" + std::to_string(broker_port)});
    Process record_process = Spawn({cli_program, "record", "--port", record_port, csv});
    const pid_t gateway = gateway_process->Pid();
    const pid_t record = record_process->Pid();

    // The steady state: from 5 s in to 1 s before the end.
    const double settle = seconds > 10 ? 5.0 : seconds / 4;
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double mqtt_cpu0 = Process_Sched_Seconds(gateway);
    const double record_cpu0 = Process_Sched_Seconds(record);
    const auto steady0 = Clock::now();
    {
        // Drops what was noted while settling, so that the frames and messages counted belong to
        // the same window as the CPU time.
        std::lock_guard<std::mutex> lock(watch.mutex);
        watch.frames.clear();
    }
    {
        std::lock_guard<std::mutex> lock(subscriber.mutex);
        subscriber.arrivals.clear();
    }
    // Waits for a point counted from start, so the time spent settling and sampling does not push
    // the end back.
    std::this_thread::sleep_until(start + std::chrono::duration<double>(seconds - 1.0));
    const double mqtt_cpu = Process_Sched_Seconds(gateway) - mqtt_cpu0;
    const double record_cpu = Process_Sched_Seconds(record) - record_cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - steady0).count();

    // Each message after the frame that came last before it.
    std::vector<double> latencies;
    size_t frames = 0, messages = 0;
    {
        // Both locks are held together only here. The relay and the callback each take just their
        // own, so the two cannot block each other.
        std::lock_guard<std::mutex> a(watch.mutex);
        std::lock_guard<std::mutex> b(subscriber.mutex);
        frames = watch.frames.size();
        messages = subscriber.arrivals.size();
        for (const Clock::time_point &arrival : subscriber.arrivals) {
            // Finds the first frame later than the arrival, so the one before it is the latest
            // already passed. With frames at 100 and 600 ms, an arrival at 612 ms gives 12 ms. An
            // arrival at 80 ms has no frame before it and is left out, as happens when its frame
            // was cleared after settling. The pairing relies on a message arriving before the next
            // status frame ends.
            const auto after = std::upper_bound(watch.frames.begin(), watch.frames.end(), arrival);
            if (after != watch.frames.begin())
                latencies.push_back(std::chrono::duration<double, std::milli>(arrival - *(after - 1)).count());
        }
    }

    gateway_process->Stop(SIGTERM);
    record_process->Stop(SIGTERM);
    // The relay sees the flag after at most one poll timeout or pause, and joining it here means
    // that nothing uses watch any longer.
    stop = true;
    relay.join();
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, true);
    mosquitto_destroy(mosq);
    for (Process *process : {&sim_mqtt, &sim_record, &broker})
        (*process)->Stop(SIGTERM);
    ::close(sim_side_hold);
    ::unlink(csv);
    std::filesystem::remove_all(dir);

    std::sort(latencies.begin(), latencies.end());
    // For an even number of values this is the upper of the two middle ones: index 2 of 4.
    const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    const double max = latencies.empty() ? 0 : latencies.back();
    // Integer arithmetic keeps the index below the size: 120 values give 114, the 115th smallest,
    // and a single value gives 0.
    const double p95 = latencies.empty() ? 0 : latencies[latencies.size() * 95 / 100];
    // On-CPU seconds per second of wall time, so 0.27 s over 54 s is 0.5 %. As threads are summed,
    // a process busy on several cores can exceed 100 %.
    const double mqtt_percent = wall > 0 ? mqtt_cpu / wall * 100.0 : 0;
    const double record_percent = wall > 0 ? record_cpu / wall * 100.0 : 0;
    // Both CPU times cover the same window, so their ratio needs no wall time. It is 0 when record
    // used no measurable time.
    const double ratio = record_cpu > 0 ? mqtt_cpu / record_cpu : 0;
    if (rows) {
        std::printf("| CPU, doririvi-cli mqtt, connected and publishing | %.3f %% of one core (%.2f x record's "
                    "%.3f %%) | at most 1.3 x record | mqtt_bench: on-CPU time of all its threads "
                    "(/proc/<pid>/task/*/schedstat) over %.0f s, beside record on another simulator |\n",
                    mqtt_percent, ratio, record_percent, wall);
        std::printf("| Latency, status frame on the line to its message at a subscriber | median %.1f ms, "
                    "p95 %.1f ms, max %.1f ms | within one Tick (50 ms) | mqtt_bench: a relay on the line notes each "
                    "status frame's last byte; a subscriber on the local broker its message (%zu frames, %zu "
                    "messages) |\n",
                    median, p95, max, frames, messages);
    } else {
        std::printf("mqtt: %.0f s: doririvi-cli mqtt CPU %.3f %% of one core, record %.3f %% (%.2f x)\n", wall,
                    mqtt_percent, record_percent, ratio);
        std::printf("mqtt: status frame to message: median %.1f ms, p95 %.1f ms, max %.1f ms (%zu frames, %zu "
                    "messages)\n",
                    median, p95, max, frames, messages);
    }
    return 0;
}
