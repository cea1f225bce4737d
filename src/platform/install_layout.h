#pragma once
// Where an installed program finds its parts, relative to its own folder. Two layouts are
// looked at in order: everything in data/ beside the program (the build tree, Windows), and
// the Debian one (/usr/bin/medora, /usr/lib/medora/libmedora-app.so, /usr/share/medora/assets).

#include <array>

namespace medora::install_layout {

// Folders that may hold l10n/, fonts/ and icons/.
inline constexpr std::array<const char*, 3> kAssetsFolders = {"assets", "data/assets",
                                                              "../share/medora/assets"};

#if defined(_WIN32)
inline constexpr std::array<const char*, 1> kAppLibraries = {"data/medora-app.dll"};
// Folders that may hold the libraries medora-cli loads on demand (the PDF renderer, sync).
inline constexpr std::array<const char*, 2> kCliPluginFolders = {".", "data"};
#else
inline constexpr std::array<const char*, 2> kAppLibraries = {"data/libmedora-app.so",
                                                             "../lib/medora/libmedora-app.so"};
inline constexpr std::array<const char*, 2> kCliPluginFolders = {".", "../lib/medora"};
#endif

}  // namespace medora::install_layout
