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
    // "rev": the last revision this device handed out. Kept through turning off and on, so
    // revisions grow whatever the clock does and however often the program starts.
    int64_t revision = 0;
    // "aside": tables whose file could not be read. They push no deletions until every record
    // the service knows of is back, or the user confirms the deletions.
    std::vector<std::string> aside;
    // "unreadable": items of the cloud copy this device could not read, since its last pull
    // from the start.
    int64_t unreadable = 0;
    // "prior": the shadow of an earlier membership. Until the first run after joining, records
    // that differ from it are local changes that win and are pushed.
    ValueMap prior;
    bool hasPrior = false;
    // "ack": the last item this device knows the service holds ("seq", "key", and "blob", the
    // digest of its sealed blob), checked at the next pull to notice a service put back.
    std::optional<ValueMap> ack;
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
