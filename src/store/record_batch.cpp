#include "store/record_batch.h"

#include <limits>
#include <stdexcept>

#include "base/errors.h"
#include "l10n/translate.h"
#include "store/id_index.h"
#include "store/record_ids.h"
#include "store/storage_texts.h"

namespace medora {

RecordBatch::RecordBatch(std::string table, size_t expected) : table_(std::move(table)) {
    records_.reserve(expected);
    idHashes_.reserve(expected);
}

Record& RecordBatch::make(size_t capacity) {
    made_ = blocks_->make(capacity);
    made_->table = table_;
    return *made_;
}

void RecordBatch::keepMade() {
    // The id is at hand now; hashing it later would read every record once more.
    idHashes_.push_back(IdIndex::hashOf(made_->id));
    records_.push_back(std::move(made_));
}

void RecordBatch::keep() {
    if (!made_) throw std::logic_error("RecordBatch::keep without make");
    keepMade();
}

void RecordBatch::keepNew() {
    if (!made_ || !ids_) throw std::logic_error("RecordBatch::keepNew without make or ids");
    made_->id = ids_->next(idTime_);
    if (numbers_) {
        // The counter is never wrapped: past the largest int64 no number can be given.
        if (firstNumber_ <= 0 ||
            (numbersDrawn_ > 0 && firstNumber_ - 1 + static_cast<int64_t>(numbersDrawn_) ==
                                      std::numeric_limits<int64_t>::max()))
            throw UserError(translate(storage_texts::kCounterAtLimit, {{"what", table_}}));
        made_->values.set("number", Value(numbers_->current()));
        ++numbersDrawn_;
        if (numbers_->currentNumber() < std::numeric_limits<int64_t>::max()) numbers_->advance();
    }
    keepMade();
}

}  // namespace medora
