/*
 * Keeps a record count and a byte sum per table, from which the length of its encoded file follows
 * without encoding it. learn fills the map from a whole store; apply starts from those figures,
 * works out the new ones from the changed ids and stores them once every file has passed the
 * limit. A refusal therefore leaves the map as it was. Settings and counters are not remembered
 * but measured at each change to them.
 */
#include "store/file_sizes.h"

#include <string_view>
#include <unordered_set>

#include "base/json.h"
#include "store/record_codec.h"
#include "store/record_store.h"

namespace medora {

size_t encodedSize(const Record& record) {
    return encodedRecordSize(record);
}

FileSizes::Table FileSizes::measure(const RecordStore& store, const std::string& table) {
    Table sizes;
    for (const RecordPtr& record : store.recordsOf(table)) {
        ++sizes.records;
        // Each record is counted with one comma, so two records of 10 bytes give 22, and bytes()
        // adds 1 for 23: 20 of records, one comma and two brackets.
        sizes.recordBytes += encodedSize(*record) + 1;
    }
    return sizes;
}

void FileSizes::learn(const RecordStore& store, const std::vector<std::string>& tables) {
    for (const std::string& table : tables) tables_[table] = measure(store, table);
}

std::optional<size_t> FileSizes::tableBytes(const std::string& table) const {
    auto it = tables_.find(table);
    if (it == tables_.end()) return std::nullopt;
    return it->second.bytes();
}

std::optional<std::string> FileSizes::apply(const ChangeSet& changes, const RecordStore& before,
                                            const RecordStore& after) {
    // An object's size is its members' and two braces.
    if (changes.settings && jsonMembersSize(after.settings()) + 2 > limit_) return "settings";
    if (!changes.counters.empty() && jsonMembersSize(after.counters()) + 2 > limit_)
        return "counters";
    std::vector<std::pair<std::string, Table>> updated;
    for (const TableChanges& change : changes.tables) {
        Table sizes;
        if (changes.reloaded) {
            sizes = measure(after, change.table);
        } else {
            // An unknown table is measured as it was before the change, since the steps below only
            // add and take away differences.
            auto known = tables_.find(change.table);
            sizes = known != tables_.end() ? known->second : measure(before, change.table);
            if (change.updated.empty() && change.removed.empty()) {
                // Only new records: none of them was there before.
                forEachPut(after, change, [&](const Record& record) {
                    ++sizes.records;
                    sizes.recordBytes += encodedSize(record) + 1;
                });
            } else {
                // Each id counts once, as it stands before and after, whatever the change did.
                std::unordered_set<std::string_view> seen;
                // A record going from 40 to 50 bytes takes off 41 and adds 51; an id absent on one
                // side changes nothing there, which covers inserts and removals alike.
                auto account = [&](const std::string& id) {
                    if (!seen.insert(id).second) return;
                    if (RecordPtr old = before.getRecord(change.table, id)) {
                        --sizes.records;
                        sizes.recordBytes -= encodedSize(*old) + 1;
                    }
                    if (RecordPtr now = after.getRecord(change.table, id)) {
                        ++sizes.records;
                        sizes.recordBytes += encodedSize(*now) + 1;
                    }
                };
                for (const auto* ids : {&change.inserted, &change.updated, &change.removed})
                    for (const std::string& id : *ids) account(id);
            }
        }
        // A numbered table's file also ends with its last number; keep room for the longest.
        const size_t markRoom = after.counter(change.table) ? kMarkRoom : 0;
        if (sizes.bytes() + markRoom > limit_) return change.table;
        // Held back from tables_ because a later table of the same change may still be refused.
        updated.emplace_back(change.table, sizes);
    }
    if (changes.reloaded) {
        forget();
        return std::nullopt;
    }
    for (auto& [table, sizes] : updated) tables_[table] = sizes;
    return std::nullopt;
}

}  // namespace medora
