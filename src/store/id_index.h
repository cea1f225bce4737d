#pragma once
// id → position in a table's record list: open addressing over the records themselves, with no
// copy of the ids and no allocation per record, which keeps loading a large table cheap.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/record.h"

namespace medora {

class IdIndex {
public:
    // 32 bits of the id's hash; also what picks the slot.
    static uint32_t hashOf(std::string_view id);

    std::optional<size_t> find(const std::vector<RecordPtr>& records, std::string_view id) const;
    // Reads the id only on a hash match: a record's id is often not in the cache.
    std::optional<size_t> find(const std::vector<RecordPtr>& records, std::string_view id,
                               uint32_t hash) const;
    void insert(size_t position, uint32_t hash);
    // Brings the slot a lookup of this hash starts at into the cache.
    void prefetch(uint32_t hash) const;
    void rebuild(const std::vector<RecordPtr>& records);
    void reserve(size_t records);

private:
    void resize(size_t count);
    void place(uint64_t slot);
    // Low half: the id's hash; high half: position + 1 (0 is empty). Most probes and every
    // resize never touch a record.
    std::vector<uint64_t> slots_;
    size_t used_ = 0;
};

// Shared by the open-addressing tables of the store: a slot packs a 32-bit hash and a position.
namespace packedSlot {
constexpr uint64_t kHashMask = 0xFFFFFFFFu;
inline uint64_t make(uint32_t hash, size_t position) {
    return (static_cast<uint64_t>(position + 1) << 32) | hash;
}
inline uint32_t hashOf(uint64_t slot) {
    return static_cast<uint32_t>(slot & kHashMask);
}
inline size_t positionOf(uint64_t slot) {
    return static_cast<size_t>(slot >> 32) - 1;
}
// A power of two at least twice the entries.
inline size_t countFor(size_t entries) {
    size_t size = 16;
    while (size < entries * 2) size *= 2;
    return size;
}
}  // namespace packedSlot

}  // namespace medora
