#include "cli/cli_plugin.h"

#include "platform/environment.h"
#include "platform/shared_library.h"

namespace medora {

void* loadCliPlugin(const char* file, const char* entry, std::string& failure) {
    const std::string path = executableFolder().value_or(".") + "/" + file;
    std::string reason;
    void* address = loadLibrarySymbol(path, entry, reason);
    if (!address) failure = "The library " + path + " could not be loaded: " + reason + ".";
    return address;
}

}  // namespace medora
