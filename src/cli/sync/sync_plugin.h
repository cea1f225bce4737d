#pragma once
// `medora-cli sync` as a library of its own (libmedora-sync.so, medora-sync.dll) beside the
// program: sync needs OpenSSL and libcurl, about thirty shared libraries that would otherwise
// load with every command. The library carries its own copy of the engine code it uses and
// works on the program's controller and data folder, so both are built together from these
// headers; `abi` refuses a library left from another build.

#include <string>

#include "cli/cli.h"

namespace medora {

class DataFolder;

struct SyncCommandInput {
    CliContext& ctx;
    DataFolder& folder;
    // The program's interface language and translation files, for the library's own copy of
    // the translation table.
    std::string language;
    std::string assetsDir;
};

struct SyncCommandPlugin {
    int abi;
    // The exit code; a usage fault or a refusal comes back as its text (usage or refusal set)
    // instead of an exception crossing the library's edge.
    int (*run)(SyncCommandInput& input, std::string& usage, std::string& refusal);
};

inline constexpr int kSyncCommandAbi = 1;
inline constexpr const char* kSyncCommandEntry = "medoraSyncCommand";
using SyncCommandEntry = const SyncCommandPlugin* (*)();

#if defined(_WIN32)
inline constexpr const char* kSyncCommandLibrary = "medora-sync.dll";
#else
inline constexpr const char* kSyncCommandLibrary = "libmedora-sync.so";
#endif

}  // namespace medora
