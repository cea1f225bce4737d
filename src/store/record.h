#pragma once
// One stored record: its table, its id and its values. Stored records are immutable and shared
// (RecordPtr): the store, a screen and a background job may all hold the same one. A change is
// a new record put through the AppController.
//
//   auto edited = editableCopy(*stored);
//   edited->values.set("paid", Value(900.0));
//   app.putRecord(edited);

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/date.h"
#include "base/value.h"

namespace medora {

struct Record {
    std::string table;
    std::string id;
    ValueMap values;  // never holds "id"
};

using RecordPtr = std::shared_ptr<const Record>;

// A new record (table and id empty) with room for `capacity` values in its own allocation:
// one allocation instead of two, and the values next to the record in memory.
std::shared_ptr<Record> makeRecord(size_t capacity = 0);
// A copy to edit before it is put back.
std::shared_ptr<Record> editableCopy(const Record& record);

// Reading rules shared by statistics, reports, documents and formatting.
std::string textOf(const Record& record, std::string_view key);
double numberOf(const Record& record, std::string_view key);
std::optional<Date> dateOf(const Record& record, std::string_view key);
// The same rules over a bare value.
double numberOfValue(const Value& value);
std::optional<Date> dateOfText(std::string_view text);

}  // namespace medora
