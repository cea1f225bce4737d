#pragma once
// The command line's libraries loaded on demand (the PDF renderer, sync), found beside the
// program.

#include <string>

namespace medora {

// The entry function `entry` of the library `file` beside medora-cli, or nullptr with a
// sentence naming the library and the reason in `failure`.
void* loadCliPlugin(const char* file, const char* entry, std::string& failure);

}  // namespace medora
