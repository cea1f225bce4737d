/*
 * Finds a record's position by linear probing over slots that pack a hash and a position. insert
 * and reserve grow the table so that at most half of it is filled, and the probe loops rely on
 * this, as they stop only at an empty slot or a match. Callers must pass the list whose positions
 * were inserted; once positions shift, rebuild has to run.
 */
#include "store/id_index.h"

#include "base/compiler.h"

namespace medora {

uint32_t IdIndex::hashOf(std::string_view id) {
    return static_cast<uint32_t>(hashText(id));
}

std::optional<size_t> IdIndex::find(const std::vector<RecordPtr>& records, std::string_view id,
                                    uint32_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        if (packedSlot::hashOf(slot) == hash && records[packedSlot::positionOf(slot)]->id == id)
            return packedSlot::positionOf(slot);
    }
}

std::optional<size_t> IdIndex::find(const std::vector<RecordPtr>& records,
                                    std::string_view id) const {
    return find(records, id, hashOf(id));
}

void IdIndex::prefetch(uint32_t hash) const {
    if (!slots_.empty()) prefetchRead(&slots_[hash & (slots_.size() - 1)]);
}

// An id already present is not looked for here. With 8 of 16 slots used, 9 * 2 exceeds 16 and
// countFor(9) gives 32; the first insert goes from no slots to 16.
void IdIndex::insert(size_t position, uint32_t hash) {
    if ((used_ + 1) * 2 > slots_.size()) resize(packedSlot::countFor(used_ + 1));
    place(packedSlot::make(hash, position));
}

void IdIndex::place(uint64_t slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = packedSlot::hashOf(slot) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
    ++used_;
}

void IdIndex::resize(size_t size) {
    std::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(size, 0);
    // place counts each slot it puts back, so the count has to start again from zero.
    used_ = 0;
    for (uint64_t slot : old)
        if (slot != 0) place(slot);
}

void IdIndex::reserve(size_t records) {
    if (records * 2 > slots_.size()) resize(packedSlot::countFor(records));
}

void IdIndex::rebuild(const std::vector<RecordPtr>& records) {
    slots_.assign(packedSlot::countFor(records.size()), 0);
    used_ = 0;
    for (size_t p = 0; p < records.size(); ++p) place(packedSlot::make(hashOf(records[p]->id), p));
}

}  // namespace medora
