#pragma once
// What the process learns from its surroundings: environment variables and the per-user
// data root. Each platform folder defines these.

#include <optional>
#include <string>

namespace medora {

// Nothing when unset or empty.
std::optional<std::string> environmentVariable(const char* name);
// The per-user data root for an application id: $XDG_DATA_HOME or ~/.local/share, then
// "medora", then the id (Linux); %APPDATA%\Medora\<id> (Windows). Nothing when unknown.
std::optional<std::string> userDataFolder(const std::string& appId);
// The folder of the running program, where its assets and libraries lie.
std::optional<std::string> executableFolder();

}  // namespace medora
