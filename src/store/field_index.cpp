#include "store/field_index.h"

#include <algorithm>

#include "base/compiler.h"
#include "store/id_index.h"

namespace medora {

RecordRange FieldIndex::find(std::shared_ptr<const FieldIndex> self, std::string_view text) {
    auto g = self->group(text);
    if (!g) return {};
    const RecordPtr* records = self->records->data();
    const uint32_t* first = self->positions.data() + self->starts[*g];
    const uint32_t* last = self->positions.data() + self->starts[*g + 1];
    return RecordRange(std::move(self), records, first, last);
}

std::optional<uint32_t> FieldIndex::group(std::string_view text) const {
    if (buckets.empty()) return std::nullopt;
    const size_t mask = buckets.size() - 1;
    if (Key::fitsInline(text)) {
        const Key probe(text);
        const uint32_t last = lastGroup.load(std::memory_order_relaxed);
        for (uint32_t g : {last + 1, last})
            if (g < keys.size() && keys[g] == probe) return remember(g);
        const auto tag = static_cast<uint32_t>(probe.hash());
        for (size_t i = tag & mask;; i = (i + 1) & mask) {
            uint64_t slot = buckets[i];
            if (slot == 0) return std::nullopt;
            if (packedSlot::hashOf(slot) == tag && keys[packedSlot::positionOf(slot)] == probe)
                return remember(static_cast<uint32_t>(packedSlot::positionOf(slot)));
        }
    }
    const auto tag = static_cast<uint32_t>(hashText(text));
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
        uint64_t slot = buckets[i];
        if (slot == 0) return std::nullopt;
        if (packedSlot::hashOf(slot) == tag && keys[packedSlot::positionOf(slot)] == text)
            return static_cast<uint32_t>(packedSlot::positionOf(slot));
    }
}

std::shared_ptr<const FieldIndex> FieldIndex::build(
    std::shared_ptr<const std::vector<RecordPtr>> list, std::string_view field) {
    auto built = std::make_shared<FieldIndex>();
    FieldIndex& index = *built;
    index.records = std::move(list);
    const std::vector<RecordPtr>& records = *index.records;
    // First the records in store order: children mostly sit next to their siblings, so runs of
    // equal values need one key and one hash between them.
    struct Run {
        Key key;
        uint32_t tag = 0;
        uint32_t length = 0;
    };
    std::vector<Run> runs;
    std::vector<uint32_t>& positions = index.positions;  // of the records with a text value
    positions.reserve(records.size());
    const Key fieldKey(field);
    constexpr size_t kRecordsAhead = 8;
    for (size_t r = 0; r < records.size(); ++r) {
        if (r + kRecordsAhead < records.size()) {
            const char* ahead = reinterpret_cast<const char*>(records[r + kRecordsAhead].get());
            prefetchRead(ahead + 32);
            prefetchRead(ahead + 96);
        }
        const Value* v = records[r]->values.findKey(fieldKey);
        if (!v || !v->isText()) continue;
        Key text(v->asText());
        if (runs.empty() || !(runs.back().key == text)) {
            const auto tag = static_cast<uint32_t>(text.hash());
            runs.push_back(Run{std::move(text), tag, 0});
        }
        ++runs.back().length;
        positions.push_back(static_cast<uint32_t>(r));
    }

    // Then a group per distinct value. The slots are far apart in memory: each is asked for a
    // few runs ahead, and sized up front so they never move meanwhile.
    index.buckets.assign(packedSlot::countFor(runs.size()), 0);
    index.keys.reserve(runs.size());
    const size_t mask = index.buckets.size() - 1;
    std::vector<uint32_t> groupOf(runs.size());
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i + kAhead < runs.size()) prefetchRead(&index.buckets[runs[i + kAhead].tag & mask]);
        Run& run = runs[i];
        uint32_t g = UINT32_MAX;
        size_t s = run.tag & mask;
        for (;; s = (s + 1) & mask) {
            uint64_t slot = index.buckets[s];
            if (slot == 0) break;
            if (packedSlot::hashOf(slot) == run.tag &&
                index.keys[packedSlot::positionOf(slot)] == run.key) {
                g = static_cast<uint32_t>(packedSlot::positionOf(slot));
                break;
            }
        }
        if (g == UINT32_MAX) {
            g = static_cast<uint32_t>(index.keys.size());
            index.keys.push_back(std::move(run.key));
            index.buckets[s] = packedSlot::make(run.tag, g);
        }
        groupOf[i] = g;
    }

    // Last, each group's positions in store order. When no value came back after another one
    // (the usual case for children), every run is its own group and the positions are in place.
    const size_t groups = index.keys.size();
    index.starts.assign(groups + 1, 0);
    for (size_t i = 0; i < runs.size(); ++i) index.starts[groupOf[i] + 1] += runs[i].length;
    for (size_t g = 0; g < groups; ++g) index.starts[g + 1] += index.starts[g];
    if (groups == runs.size()) return built;
    std::vector<uint32_t> grouped(positions.size());
    std::vector<uint32_t> fill(index.starts.begin(), index.starts.end() - 1);
    size_t from = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        std::copy_n(positions.begin() + static_cast<std::ptrdiff_t>(from), runs[i].length,
                    grouped.begin() + fill[groupOf[i]]);
        fill[groupOf[i]] += runs[i].length;
        from += runs[i].length;
    }
    positions = std::move(grouped);
    return built;
}

std::shared_ptr<const FieldIndex> FieldIndexes::get(
    const std::shared_ptr<const std::vector<RecordPtr>>& records, std::string_view field) const {
    const Key fieldKey(field);
    auto lookUp = [&](size_t published) -> std::shared_ptr<const FieldIndex> {
        for (size_t i = 0; i < published; ++i)
            if (slots_[i].field == fieldKey) return slots_[i].index;
        return nullptr;
    };
    // Slots are written once, before they are published, so a reader needs no lock.
    if (auto found = lookUp(published_.load(std::memory_order_acquire))) return found;
    std::lock_guard<std::mutex> building(building_);
    const size_t published = published_.load(std::memory_order_relaxed);
    if (auto found = lookUp(published)) return found;
    auto built = FieldIndex::build(records, field);
    // A table asked about more fields than there are slots builds the rest on every call.
    if (published == kSlots) return built;
    slots_[published] = Slot{fieldKey, built};
    published_.store(published + 1, std::memory_order_release);
    return built;
}

}  // namespace medora
