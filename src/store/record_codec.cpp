#include "store/record_codec.h"

#include "base/json.h"
#include "store/record_numbers.h"
#include "store/record_store.h"

namespace medora {

void encodeRecord(const Record& record, std::string& out) {
    out += "{\"id\":";
    writeJsonText(record.id, out);
    for (const auto& [key, value] : record.values) {
        if (key == "id") continue;
        out += ',';
        writeJsonText(key, out);
        out += ':';
        writeJson(value, out);
    }
    out += '}';
}

size_t encodedRecordSize(const Record& record) {
    // {"id":…,members}: every member follows a comma, since the id comes first.
    const size_t members = jsonMembersSize(record.values, "id");
    return 6 + jsonTextSize(record.id) + (members > 0 ? members + 1 : 0) + 1;
}

void encodeTable(const RecordList& records, std::string& out) {
    // A large table is written into room reserved from its first records' average size, a
    // quarter more: grown step by step, its text would be copied (and fresh memory faulted in)
    // several times over. Room never written costs no memory.
    constexpr size_t kSample = 64;
    const size_t start = out.size();
    out += '[';
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == kSample && records.size() > 4 * kSample) {
            const size_t average = (out.size() - start) / kSample + 1;
            out.reserve(out.size() + (average + average / 4) * (records.size() - kSample) + 64);
        }
        if (i) out += ',';
        encodeRecord(*records[i], out);
    }
    out += ']';
}

std::string encodeTable(const RecordList& records) {
    std::string text;
    encodeTable(records, text);
    return text;
}

std::optional<RecordBatch> decodeTable(const std::string& table, const std::string& text,
                                       size_t* elements) {
    std::optional<RecordBatch> batch;
    // Straight from the parser into records: the largest files never exist as a tree.
    Record* record = nullptr;
    const bool read = readJsonRecordArray(
        text, "id",
        [&](size_t count) {
            batch.emplace(table, count);
            if (elements) *elements = count;
        },
        [&](size_t members) -> ValueMap& {
            // Every member but the id becomes a value.
            record = &batch->make(members > 0 ? members - 1 : 0);
            return record->values;
        },
        [&](Value&& id) {
            if (id.isNull()) return;
            record->id = id.toText();
            batch->keep();
        });
    if (!read) return std::nullopt;
    if (!batch) batch.emplace(table, 0);
    return batch;
}

RecordBatch decodeTable(const std::string& table, const ValueList& array) {
    RecordBatch batch(table, array.size());
    for (const Value& element : array) {
        if (!element.isMap()) continue;
        const ValueMap& object = element.asMap();
        const Value* id = object.find("id");
        if (!id || id->isNull()) continue;
        Record& record = batch.make(object.size() - 1);
        record.id = id->toText();
        for (const auto& [key, value] : object)
            if (key != "id") record.values.appendUnchecked(key, value);
        batch.keep();
    }
    return batch;
}

void decodeCounters(const ValueMap& object, RecordStore& into) {
    for (const auto& [name, value] : object)
        if (auto n = counterValue(value)) into.setCounter(name, *n);
}

}  // namespace medora
