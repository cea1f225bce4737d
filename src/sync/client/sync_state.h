#pragma once
// What a device remembers between sync runs, as "sync-state.json" holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace medora {

struct SyncState {
    bool on = false;
    std::optional<std::string> verifier;  // "v": the verifier held at turn-on
    std::optional<int64_t> cursor;
    ValueMap shadow;  // record key → content digest last agreed with the service
    std::vector<std::string> adopt;
    bool hasAdopt = false;
    bool joined = false;
    std::optional<int64_t> last;  // milliseconds since 1970 of the last complete run
    std::optional<std::string> error;
    // Keys that older versions kept in the file; moved to the secure store on load.
    std::optional<std::string> legacyContentKey;   // "k"
    std::optional<std::string> legacyBlindingKey;  // "m"

    // An unreadable or damaged text is the empty state.
    static SyncState fromJson(std::string_view text);
    // Compact JSON; never writes "k" or "m".
    std::string toJson() const;
    int64_t cursorOr0() const { return cursor.value_or(0); }
};

}  // namespace medora
