#include "cli/cli_plugin.h"

#include <memory>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/process.h"
#include "platform/shared_library.h"

namespace medora {

void* loadCliPlugin(const char* file, const char* entry, std::string& failure) {
    // The first of the layout's folders that holds the library (the build tree and Windows:
    // beside the program; Debian: /usr/lib/medora); the first folder is named when none does.
    const std::string programFolder = executableFolder().value_or(".");
    const std::shared_ptr<FileSystem> files = nativeFileSystem();
    std::string path = programFolder + "/" + install_layout::kCliPluginFolders.front() + "/" + file;
    for (const char* folder : install_layout::kCliPluginFolders) {
        const std::string candidate = programFolder + "/" + folder + "/" + file;
        const EntryKind kind = files->entryKind(candidate);
        if (kind == EntryKind::Regular || kind == EntryKind::Link) {
            path = candidate;
            break;
        }
    }
    std::string reason;
    void* address = loadLibrarySymbol(path, entry, reason);
    if (!address) failure = "The library " + path + " could not be loaded: " + reason + ".";
    return address;
}

}  // namespace medora
