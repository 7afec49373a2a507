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
