#pragma once
// The insertion-ordered map that holds a record's values and a JSON object's members.
//
//   ValueMap m;
//   m.set("paid", 900.0);      // real: written as 900.0
//   m.set("discount", 0);      // integer: written as 0
//   m.set("paid", 1000.0);     // replaced in place; "paid" stays first
//
// A map entry (key and value) takes 32 bytes.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "base/key.h"
#include "base/value.h"

namespace medora {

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

}  // namespace medora
