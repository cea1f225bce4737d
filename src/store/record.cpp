#include "store/record.h"

#include <memory>
#include <new>

#include "store/record_batch.h"

namespace medora {

namespace {
// The request travels beside the allocator rather than in it: an allocator with state would be
// copied into every record's control block.
struct RoomRequest {
    size_t extraBytes = 0;
    void* room = nullptr;
    detail::RecordBlocks* maker = nullptr;
};
thread_local RoomRequest roomRequest;

// Each of a RecordMaker's records follows a 16-byte prefix that names its block.
constexpr size_t kRecordPrefix = 16;

struct FromHeap {
    static void* take(size_t bytes) { return ::operator new(bytes); }
    static void give(void* memory) noexcept { ::operator delete(memory); }
};

}  // namespace

namespace detail {
// Where a RecordBlocks' records come from and go back to.
struct FromBlocks {
    static void* take(size_t bytes) { return roomRequest.maker->take(bytes); }
    static void give(void* memory) noexcept {
        releaseChunk(*reinterpret_cast<SharedChunk**>(static_cast<char*>(memory) - kRecordPrefix),
                     1);
    }
};
}  // namespace detail

namespace {

// Allocates what allocate_shared asks for plus room for the values, and tells where that
// room starts.
template <typename T, typename Source>
struct WithValues {
    using value_type = T;
    WithValues() = default;
    template <typename U>
    WithValues(const WithValues<U, Source>&) {}
    T* allocate(size_t n) {
        constexpr size_t align = alignof(ValueMap::Entry);
        const size_t head = (sizeof(T) * n + align - 1) / align * align;
        char* memory = static_cast<char*>(Source::take(head + roomRequest.extraBytes));
        roomRequest.room = memory + head;
        return reinterpret_cast<T*>(memory);
    }
    void deallocate(T* p, size_t) noexcept { Source::give(p); }
    template <typename U>
    bool operator==(const WithValues<U, Source>&) const {
        return true;
    }
};

}  // namespace

void* detail::RecordBlocks::take(size_t bytes) {
    // Multiples of 16 keep every record 16-aligned in its block.
    detail::ChunkCarver::Piece piece = blocks_.take((kRecordPrefix + bytes + 15) & ~size_t{15});
    *reinterpret_cast<detail::SharedChunk**>(piece.at) = piece.chunk;
    return piece.at + kRecordPrefix;
}

std::shared_ptr<Record> detail::RecordBlocks::make(size_t capacity) {
    const size_t bytes = capacity * sizeof(ValueMap::Entry);
    // A record with a great many values is no bulk record.
    if (bytes > kBlockBytes / 8) return makeRecord(capacity);
    roomRequest = RoomRequest{bytes, nullptr, this};
    auto record = std::allocate_shared<Record>(WithValues<Record, detail::FromBlocks>());
    record->values.useStorage(roomRequest.room, capacity);
    return record;
}

std::shared_ptr<Record> makeRecord(size_t capacity) {
    roomRequest = RoomRequest{capacity * sizeof(ValueMap::Entry), nullptr};
    auto record = std::allocate_shared<Record>(WithValues<Record, FromHeap>());
    record->values.useStorage(roomRequest.room, capacity);
    return record;
}

std::string textOf(const Record& record, std::string_view key) {
    return record.values.get(key).toText();
}

double numberOfValue(const Value& value) {
    if (value.isNumber()) return value.asNumber();
    if (value.isNull()) return 0;
    return parseDecimal(value.toText()).value_or(0);
}

double numberOf(const Record& record, std::string_view key) {
    return numberOfValue(record.values.get(key));
}

std::optional<Date> dateOfText(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    auto digits = [&](size_t from, size_t n) -> int {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 0 || m < 0 || d < 0 || !isValidDate(y, m, d)) return std::nullopt;
    return Date{y, m, d};
}

std::optional<Date> dateOf(const Record& record, std::string_view key) {
    const Value& v = record.values.get(key);
    if (v.isText()) return dateOfText(v.asText());
    return dateOfText(v.toText());
}

std::shared_ptr<Record> editableCopy(const Record& record) {
    auto copy = makeRecord(record.values.size());
    copy->table = record.table;
    copy->id = record.id;
    for (const auto& [key, value] : record.values) copy->values.appendUnchecked(key, value);
    return copy;
}

}  // namespace medora
