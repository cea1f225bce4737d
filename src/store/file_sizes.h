#pragma once
// The encoded size of each table's file as the live store stands, kept up to date per changed
// record, so that a change the size limit would refuse is refused before it goes live, at the
// cost of the records it changed rather than of encoding whole tables on the owner thread.
//
//   FileSizes sizes(DataFolder::kMaxFileBytes);
//   if (auto full = sizes.apply(changes, app.store(), working)) refuse(*full);   // "patients"
//
// The sizes are those of the record codec's compact JSON, to the byte: "[" and "]", every
// record, and a comma between two.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/change_set.h"

namespace medora {

class RecordStore;
struct Record;

// The bytes the record takes in its table's file.
size_t encodedSize(const Record& record);

class FileSizes {
public:
    explicit FileSizes(size_t limit) : limit_(limit) {}
    size_t limit() const { return limit_; }
    void setLimit(size_t limit) { limit_ = limit; }

    // Learns the tables of a store about to go live (a load), so that their first change costs
    // only its records. A table not learnt is learnt when it first changes.
    void learn(const RecordStore& store, const std::vector<std::string>& tables);
    // Forgets every table: the live store was replaced.
    void forget() { tables_.clear(); }

    // The first name ("settings", "counters" or a table key) whose file would grow past the
    // limit if `after`, made from the live store `before`, went live; nothing when every file
    // stays within it, and the sizes then follow `after`. A reloaded change is measured whole
    // and learnt anew by the next change.
    std::optional<std::string> apply(const ChangeSet& changes, const RecordStore& before,
                                     const RecordStore& after);
    // The size of the table's file as last learnt; nothing when not known.
    std::optional<size_t> tableBytes(const std::string& table) const;

private:
    struct Table {
        size_t records = 0;
        size_t recordBytes = 0;  // the records and one comma each
        size_t bytes() const { return records == 0 ? 2 : recordBytes + 1; }
    };
    static Table measure(const RecordStore& store, const std::string& table);

    size_t limit_;
    // ,["lastNumber",9223372036854775807]
    static constexpr size_t kMarkRoom = 35;
    std::map<std::string, Table, std::less<>> tables_;
};

}  // namespace medora
