/*
 * Finds the program's surroundings on Linux: environment variables, the executable's folder and
 * the user's data folder.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace medora {

std::optional<std::string> environmentVariable(const char* name) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset, so userDataFolder can call front() on what it gets.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::optional<std::string> executableFolder() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::nullopt;
    // readlink adds no terminating zero, so the length comes from n.
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.find_last_of('/'));
}

std::optional<std::string> userDataFolder(const std::string& appId) {
    std::string root;
    // A relative XDG_DATA_HOME is ignored and HOME is used instead.
    if (auto xdg = environmentVariable("XDG_DATA_HOME"); xdg && xdg->front() == '/') {
        root = *xdg;
    } else if (auto home = environmentVariable("HOME")) {
        root = *home + "/.local/share";
    } else {
        return std::nullopt;
    }
    return root + "/medora/" + appId;
}

}  // namespace medora
