#include "platform/file_system.h"

namespace medora {

std::string joinPath(const std::string& folder, std::string_view name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

}  // namespace medora
