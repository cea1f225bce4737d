#pragma once
// Many records of one table added in one go: a load, an import, a generated store. The records
// come out of shared 1 MiB blocks instead of an allocation each, new ids share one clock
// reading, and numbers are drawn as a series and moved on in the counter once.
//
//   RecordBatch batch = store.startBatch("patients", rows);
//   for (...) {
//       Record& r = batch.make(width);
//       r.values.appendUnchecked("name", ...);
//       batch.keepNew();                    // a new id, and the next number when numbered
//   }
//   app.insertBatch(std::move(batch));      // one ChangeSet, one save

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/value.h"
#include "store/record.h"
#include "store/record_numbers.h"

namespace medora {

class RecordIds;

namespace detail {
// Hands out records from shared blocks; a block is freed with the last of its records, so the
// memory of a record dropped early waits for its neighbours.
class RecordBlocks {
public:
    std::shared_ptr<Record> make(size_t capacity);

private:
    friend struct FromBlocks;
    static constexpr size_t kBlockBytes = size_t{1} << 20;
    void* take(size_t bytes);
    ChunkCarver blocks_{kBlockBytes};
};
}  // namespace detail

class RecordBatch {
public:
    // A batch of records that bring their own ids (a load).
    RecordBatch(std::string table, size_t expected);
    RecordBatch(RecordBatch&&) noexcept = default;
    RecordBatch& operator=(RecordBatch&&) noexcept = default;

    const std::string& table() const { return table_; }
    size_t size() const { return records_.size(); }

    // A record of the batch's table with room for `capacity` values, to fill and then keep.
    // A record made but not kept is dropped by the next make().
    Record& make(size_t capacity);
    // Keeps the record from make() with the id it was given.
    void keep();
    // Keeps the record from make() with a new id, and under "number" the next number when the
    // table is numbered. Only for batches from RecordStore::startBatch.
    void keepNew();
    // Whether keepNew() also gives a number.
    bool numbered() const { return numbers_.has_value(); }

private:
    friend class RecordStore;
    void keepMade();

    std::string table_;
    std::unique_ptr<detail::RecordBlocks> blocks_ = std::make_unique<detail::RecordBlocks>();
    std::shared_ptr<Record> made_;
    std::vector<RecordPtr> records_;
    std::vector<uint32_t> idHashes_;
    // Set by RecordStore::startBatch.
    std::shared_ptr<RecordIds> ids_;
    std::string idTime_;
    std::optional<NumberSeries> numbers_;
    int64_t firstNumber_ = 0;
    size_t numbersDrawn_ = 0;
};

}  // namespace medora
