#pragma once
// The records of a table by the text value of one field: what recordsWhere answers from. The
// statistics, dashboard and reports ask per order, and a scan each time would make them
// quadratic. An index is built from a table's list as it stood and never changes after.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "store/record_range.h"

namespace medora {

class FieldIndex {
public:
    static std::shared_ptr<const FieldIndex> build(
        std::shared_ptr<const std::vector<RecordPtr>> records, std::string_view field);
    // The records whose value is `text`, in store order; the range keeps the index alive.
    static RecordRange find(std::shared_ptr<const FieldIndex> index, std::string_view text);

    std::shared_ptr<const std::vector<RecordPtr>> records;
    std::vector<uint64_t> buckets;  // open addressing: hash low, group + 1 high
    std::vector<Key> keys;          // per group
    std::vector<uint32_t> starts;   // group g holds positions[starts[g] .. starts[g+1])
    std::vector<uint32_t> positions;

private:
    std::optional<uint32_t> group(std::string_view text) const;
    uint32_t remember(uint32_t g) const {
        lastGroup.store(g, std::memory_order_relaxed);
        return g;
    }
    // The group found last: callers often walk parents in store order, and children are
    // stored in the same order, so the next answer is usually the next group. Threads reading
    // one snapshot share it; a stale value only costs the hash lookup.
    mutable std::atomic<uint32_t> lastGroup{0};
};

// A table's indexes, built on first use. Snapshots of a store share them across threads, so
// the build is guarded; a lookup of a built index takes no lock.
class FieldIndexes {
public:
    std::shared_ptr<const FieldIndex> get(
        const std::shared_ptr<const std::vector<RecordPtr>>& records, std::string_view field) const;
    bool empty() const { return published_.load(std::memory_order_acquire) == 0; }

private:
    // A table is asked about a few fields at most.
    static constexpr size_t kSlots = 8;
    struct Slot {
        Key field;
        std::shared_ptr<const FieldIndex> index;
    };
    mutable std::array<Slot, kSlots> slots_;
    mutable std::atomic<size_t> published_{0};
    mutable std::mutex building_;
};

}  // namespace medora
