/*
 * Splits and joins paths as plain text, accepting both slash kinds on every platform and never
 * touching the disk.
 */
#include "platform/file_system.h"

namespace medora {

std::string joinPath(const std::string& folder, std::string_view name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

std::string parentFolder(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    // A slash at the start is the root and is kept: "/a" gives "/", "/a/b" gives "/a".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace medora
