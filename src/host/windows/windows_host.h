#pragma once
// What the host does on Windows besides what Qt does for it: attach to the console of the
// program that started it (or open one under a debugger), initialise COM for the GUI thread,
// keep the title bar in the user's light or dark apps mode, and read the UTF-16 command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace medora::windows {

// Console attachment and COM; call first thing in main.
void prepareProcess();
// COM's counterpart, on the way out.
void finishProcess();
// The value "AppsUseLightTheme" of the current user's personalisation, if it can be read.
std::optional<uint32_t> readAppsUseLightTheme();
// Sets the window's immersive dark mode attribute from the user's setting (nothing changes
// when the setting cannot be read). `window` is the native window handle.
void applyTitleBarTheme(void* window);
// The command line split by the system's rules, without the program, as UTF-8.
std::vector<std::string> commandLineArguments();

}  // namespace medora::windows
