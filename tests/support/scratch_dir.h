// A folder of the test's own under the temporary directory, emptied at the
// start and removed at the end.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

class Scratch {
public:
    explicit Scratch(const std::string &name)
        : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    std::string operator/(const char *name) const { return (dir / name).string(); }

private:
    std::filesystem::path dir;
};

// Points the symbolic link at device in one step (a new link renamed over
// the old), as a port name that moves from one simulator to the next.
inline void Point_Link_At(const std::string &link, const std::string &device)
{
    const std::string next = link + ".new";
    std::filesystem::remove(next);
    std::filesystem::create_symlink(device, next);
    std::filesystem::rename(next, link);
}
