#include "store/record_codec.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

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

namespace {
// Below this much text a second thread costs more than it saves.
constexpr size_t kSideBySideBytes = 512 * 1024;
}  // namespace

std::vector<DecodedTable> decodeTables(const std::vector<std::string>& tables,
                                       const std::vector<std::optional<std::string>>& texts) {
    std::vector<DecodedTable> decoded(tables.size());
    std::vector<std::exception_ptr> failures(tables.size());
    // Largest first, so that the last table any thread takes is a small one.
    std::vector<size_t> order;
    size_t totalBytes = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (!texts[i]) continue;
        order.push_back(i);
        totalBytes += texts[i]->size();
    }
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return texts[a]->size() > texts[b]->size(); });
    std::atomic<size_t> next{0};
    // Each thread writes only the slots of the tables it took.
    auto work = [&] {
        for (size_t k = next++; k < order.size(); k = next++) {
            const size_t i = order[k];
            try {
                decoded[i].batch = decodeTable(tables[i], *texts[i], &decoded[i].elements);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    size_t helpers = 0;
    if (totalBytes >= kSideBySideBytes)
        helpers =
            std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), order.size()) - 1;
    std::vector<std::thread> threads;
    for (size_t h = 0; h < helpers; ++h) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no thread to be had: this one decodes the rest
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return decoded;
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
