#pragma once
// The one encoding of records in files: a record is a JSON object with "id" first, then its
// values in order; a table is a JSON array of them. Table files, backups, the generator and the
// tests all read and write records through these functions.
//
//   std::string text = encodeTable(store.recordsOf("orders"));  // [{"id":"…","number":…},…]
//   std::optional<RecordBatch> batch = decodeTable("orders", text);  // no "id": skipped

#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
#include "store/record.h"
#include "store/record_batch.h"
#include "store/record_range.h"

namespace medora {

class RecordStore;

void encodeRecord(const Record& record, std::string& out);
// The bytes encodeRecord writes, counted without encoding.
size_t encodedRecordSize(const Record& record);
std::string encodeTable(const RecordList& records);
void encodeTable(const RecordList& records, std::string& out);

// A table file's records; nothing when the text is not a JSON array. Elements that are not
// objects or have no "id" are skipped; a repeated id replaces the earlier record when added.
// `elements`, when given, receives the number of elements of the array.
std::optional<RecordBatch> decodeTable(const std::string& table, const std::string& text,
                                       size_t* elements = nullptr);
// The same from a parsed array (a backup's table).
RecordBatch decodeTable(const std::string& table, const ValueList& array);

// counters.json: table key → number, any fraction cut off. Members that are not numbers from 0
// to the largest int64 are skipped (and rebuilt from the records, see repairCounters).
void decodeCounters(const ValueMap& object, RecordStore& into);

}  // namespace medora
