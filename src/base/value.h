#pragma once
// The dynamic value of a field, a setting or a JSON member, and the insertion-ordered map
// that holds records' values and JSON objects.
//
//   ValueMap m;
//   m.set("paid", 900.0);      // real: written as 900.0
//   m.set("discount", 0);      // integer: written as 0
//   m.set("paid", 1000.0);     // replaced in place; "paid" stays first
//
// A large store holds millions of these, so both are compact: a Value takes 16 bytes and keeps
// texts of up to 15 bytes inside itself; longer texts live in one shared, immutable block that
// copies only reference. A map entry (key and value) takes 32 bytes.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/wide_store.h"

namespace medora {

class Value;
class ValueMap;
using ValueList = std::vector<Value>;

namespace detail {
static_assert(std::endian::native == std::endian::little,
              "inline texts assume little-endian words");

// Reads n <= 15 bytes as two words, zero past n, with fixed-size loads the compiler inlines.
inline void loadSmall(const char* from, size_t n, uint64_t& lo, uint64_t& hi) noexcept {
    lo = hi = 0;
    if (n >= 8) {
        std::memcpy(&lo, from, 8);
        if (n > 8) {
            uint64_t tail;
            std::memcpy(&tail, from + n - 8, 8);
            hi = tail >> ((16 - n) * 8);
        }
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        lo = head | (static_cast<uint64_t>(tail) << ((n - 4) * 8));
    } else {
        for (size_t i = 0; i < n; ++i)
            lo |= static_cast<uint64_t>(static_cast<unsigned char>(from[i])) << (8 * i);
    }
}

// Heads memory that many small objects share (texts, records): a reference count, and the
// memory goes with the last reference.
struct SharedChunk {
    std::atomic<size_t> refs;
};
// Gives up n references to the chunk, freeing it at the last.
void releaseChunk(SharedChunk* chunk, size_t n) noexcept;

// Cuts pieces out of chunks of one size. A chunk opens with a large prepaid count; each piece
// takes one of those references without touching the counter, and closing the chunk gives back
// the unused rest, so the chunk goes with its last piece.
class ChunkCarver {
public:
    explicit ChunkCarver(size_t chunkBytes) noexcept : chunkBytes_(chunkBytes) {}
    ChunkCarver(const ChunkCarver&) = delete;
    ChunkCarver& operator=(const ChunkCarver&) = delete;
    ~ChunkCarver() { close(); }
    struct Piece {
        char* at;            // 8-aligned; 16-aligned when every piece asked for is a multiple of 16
        SharedChunk* chunk;  // the piece holds one reference to it
    };
    // `bytes` (at most the chunk size less 16) from the open chunk, or from a new one.
    Piece take(size_t bytes);
    void close() noexcept;

private:
    size_t chunkBytes_;
    SharedChunk* chunk_ = nullptr;
    size_t used_ = 0;
    size_t handedOut_ = 0;
};

// A text too long to sit inline: reference-counted, never changed once made.
struct TextBlock;
TextBlock* makeTextBlock(std::string_view text);
void retain(TextBlock* block) noexcept;
void release(TextBlock* block) noexcept;
std::string_view textOf(const TextBlock* block) noexcept;
}  // namespace detail

// A map key: short keys (every field key, every record id) inline, longer ones in a shared
// block. The unused inline bytes are zero, so two short keys compare as two machine words.
class Key {
public:
    Key() noexcept : bytes_{} {}
    Key(std::string_view text) {
        if (text.size() <= kLast) {
            uint64_t lo, hi;
            detail::loadSmall(text.data(), text.size(), lo, hi);
            store16(bytes_, lo, hi | (static_cast<uint64_t>(text.size()) << 56));
        } else {
            std::memset(bytes_, 0, sizeof bytes_);
            makeHeap(text);
        }
    }
    Key(const std::string& text) : Key(std::string_view(text)) {}
    Key(const char* text) : Key(std::string_view(text)) {}
    Key(const Key& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        if (isHeap()) detail::retain(block());
    }
    Key(Key&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memset(other.bytes_, 0, sizeof other.bytes_);
    }
    Key& operator=(const Key& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    ~Key() {
        if (isHeap()) detail::release(block());
    }

    std::string_view view() const noexcept {
        if (bytes_[kLast] == kHeap) return detail::textOf(block());
        return {bytes_, static_cast<size_t>(bytes_[kLast])};
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return view().empty(); }

    friend bool operator==(const Key& a, const Key& b) noexcept {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.bytes_, 8), std::memcpy(&a1, a.bytes_ + 8, 8);
        std::memcpy(&b0, b.bytes_, 8), std::memcpy(&b1, b.bytes_ + 8, 8);
        if (a0 == b0 && a1 == b1) return true;
        return (a.isHeap() || b.isHeap()) && a.view() == b.view();
    }
    friend bool operator==(const Key& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Key& a, const char* b) noexcept { return a.view() == b; }
    friend bool operator==(const Key& a, const std::string& b) noexcept { return a.view() == b; }

    // A well-mixed hash of the text, the same for every key with that text.
    uint64_t hash() const noexcept;
    bool isHeap() const noexcept { return bytes_[kLast] == kHeap; }
    // Whether a key of this text sits inline (and so costs no allocation to make).
    static bool fitsInline(std::string_view text) noexcept { return text.size() <= kLast; }

private:
    static constexpr size_t kLast = 15;
    static constexpr char kHeap = static_cast<char>(0xFF);
    detail::TextBlock* block() const noexcept {
        detail::TextBlock* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    void makeHeap(std::string_view text);
    char bytes_[16];
};

class Value {
public:
    enum class Kind { Null, Bool, Int, Real, Text, List, Map };

    Value() noexcept { set(0, kNull); }
    Value(std::nullptr_t) noexcept { set(0, kNull); }
    Value(bool b) noexcept { set(b ? 1 : 0, kBool); }
    Value(int i) noexcept { set(static_cast<uint64_t>(static_cast<int64_t>(i)), kInt); }
    Value(int64_t i) noexcept { set(static_cast<uint64_t>(i), kInt); }
    Value(double d) noexcept { set(std::bit_cast<uint64_t>(d), kReal); }
    Value(std::string_view s) { setText(s); }
    Value(const std::string& s) { setText(s); }
    Value(const char* s) { setText(s); }
    Value(ValueList l);
    Value(ValueMap m);
    Value(const Value& other) { copyFrom(other); }
    Value(Value&& other) noexcept {
        std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
        other.tagRef() = kNull;
    }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            reset();
            std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
            other.tagRef() = kNull;
        }
        return *this;
    }
    ~Value() { reset(); }

    Kind kind() const noexcept {
        unsigned code = tagValue() & kKindMask;
        return code == kLongText ? Kind::Text : static_cast<Kind>(code);
    }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInt() || isReal(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Each accessor expects its kind and throws std::logic_error on another.
    bool asBool() const { return checked(Kind::Bool).u_.b; }
    int64_t asInt() const { return checked(Kind::Int).u_.i; }
    double asReal() const { return checked(Kind::Real).u_.d; }
    // Integer or real as a double.
    double asNumber() const { return isInt() ? static_cast<double>(asInt()) : asReal(); }
    // Valid while this value lives unchanged.
    std::string_view asText() const {
        checked(Kind::Text);
        if ((tagValue() & kKindMask) == kLongText) return detail::textOf(u_.text);
        return {inline_, static_cast<size_t>(tagValue() >> 4)};
    }
    const ValueList& asList() const { return *checked(Kind::List).u_.list; }
    ValueList& asList() { return *checked(Kind::List).u_.list; }
    const ValueMap& asMap() const { return *checked(Kind::Map).u_.map; }
    ValueMap& asMap() { return *checked(Kind::Map).u_.map; }

    // The reading rule "as text": null → "", integers plain, reals shortest round-trip with
    // ".0" after integral values, booleans "true"/"false". Lists and maps give their JSON.
    std::string toText() const;

    bool operator==(const Value& other) const;

private:
    friend class TextArena;
    // Low four bits of the tag: the kind code; an inline text keeps its length in the high four.
    static constexpr unsigned char kNull = 0, kBool = 1, kInt = 2, kReal = 3, kShortText = 4,
                                   kList = 5, kMap = 6, kLongText = 7, kKindMask = 0x0F;
    static constexpr size_t kInlineText = 15;

    const Value& checked(Kind k) const {
        if (kind() != k) throwWrongKind();
        return *this;
    }
    Value& checked(Kind k) {
        if (kind() != k) throwWrongKind();
        return *this;
    }
    [[noreturn]] static void throwWrongKind();
    // The payload word and the tag, written in one store.
    void set(uint64_t payload, unsigned char tag) noexcept {
        store16(this, payload, static_cast<uint64_t>(tag) << 56);
    }
    void setText(std::string_view s) {
        if (s.size() <= kInlineText) {
            uint64_t lo, hi;
            detail::loadSmall(s.data(), s.size(), lo, hi);
            store16(this, lo, hi | (static_cast<uint64_t>(kShortText | (s.size() << 4)) << 56));
        } else {
            setLongText(s);
        }
    }
    void setLongText(std::string_view s);
    void copyFrom(const Value& other) {
        if ((other.tagValue() & kKindMask) < kList)
            std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
        else
            copyOwned(other);
    }
    void copyOwned(const Value& other);
    void reset() noexcept {
        if ((tagValue() & kKindMask) >= kList) destroyOwned();
    }
    void destroyOwned() noexcept;

    union Payload {
        bool b;
        int64_t i;
        double d;
        detail::TextBlock* text;
        ValueList* list;
        ValueMap* map;
    };
    // Byte 15 is the tag in every kind; the other payloads leave it alone.
    union {
        Payload u_;
        char inline_[16];
    };
    unsigned char& tagRef() noexcept {
        return reinterpret_cast<unsigned char&>(inline_[kInlineText]);
    }
    unsigned char tagValue() const noexcept {
        return static_cast<unsigned char>(inline_[kInlineText]);
    }
};

static_assert(sizeof(Value) == 16);
static_assert(sizeof(Key) == 16);

// Makes the long texts of a bulk read (an import, a load) in large shared chunks instead of
// one allocation each. A chunk is freed when the last value made from it goes, so a value
// outlives the arena safely; the price is that one surviving text keeps its chunk.
//
//   TextArena arena;
//   record.values.set("address", arena.text(cell));
class TextArena {
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;

    // A text value; short texts sit inline as always.
    Value text(std::string_view s) {
        return s.size() <= Value::kInlineText ? Value(s) : longText(s);
    }

private:
    Value longText(std::string_view s);
    static constexpr size_t kChunkBytes = 64 * 1024;
    detail::ChunkCarver chunks_{kChunkBytes};
};

// A flat array with linear lookup for the small maps of records; once a map grows past a few
// dozen keys (the sync shadow, counters) a hash index over the keys takes over. The array may
// sit in memory its owner provides (a record made in one allocation with room for its values,
// see makeRecord); it moves to its own allocation only if it outgrows that room.
class ValueMap {
public:
    struct Entry {
        Key key;
        Value value;
        bool operator==(const Entry& other) const = default;
    };

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);
    ValueMap(const ValueMap& other);
    ValueMap(ValueMap&& other) noexcept;
    ValueMap& operator=(const ValueMap& other);
    ValueMap& operator=(ValueMap&& other) noexcept;
    ~ValueMap();

    // Gives an empty map `capacity` entries of storage that outlives it and that it never frees.
    void useStorage(void* storage, size_t capacity);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // For loops that look up the same key in many maps.
    const Value* findKey(const Key& key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value under key, or a shared null value.
    const Value& get(std::string_view key) const;

    // Replaces in place when the key exists, else appends.
    void set(Key key, Value value);
    // Appends without looking for an existing key; for readers that know keys are new.
    void appendUnchecked(const Key& key, Value value) {
        if (size_ < capacity_ && size_ < kIndexThreshold) {
            new (data_ + size_) Entry{key, std::move(value)};
            ++size_;
            return;
        }
        appendGrowing(key, std::move(value));
    }
    bool erase(std::string_view key);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void reserve(size_t n);
    const Entry* begin() const { return data_; }
    const Entry* end() const { return data_ + size_; }
    const Entry& operator[](size_t position) const { return data_[position]; }
    // The value at a position; for builders that laid the keys out themselves.
    Value& valueAt(size_t position) { return data_[position].value; }

    bool operator==(const ValueMap& other) const;

private:
    static constexpr size_t kIndexThreshold = 32;
    void rebuildIndex();
    std::ptrdiff_t indexOf(std::string_view key) const;
    void moveTo(size_t capacity);
    void appendGrowing(const Key& key, Value value);
    void clear() noexcept;

    Entry* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    bool ownsData_ = true;
    std::unique_ptr<std::unordered_map<std::string_view, size_t>> index_;
};

// The hash Key::hash gives a key of this text.
uint64_t hashText(std::string_view text) noexcept;

// Shortest decimal that reads back to d, with ".0" after integral values (900.0, 0.6, 1e+21).
std::string formatReal(double d);

// Strict decimal floating-point reading of the whole text (optional sign, digits with optional
// point and fraction, optional exponent; surrounding white space allowed).
std::optional<double> parseDecimal(std::string_view text);

std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
std::string toLowerAscii(std::string_view s);

}  // namespace medora
