/*
 * Keeps entries in one array in insertion order, so small maps are searched by a plain scan. Once
 * an append takes the map past kIndexThreshold, a hash index from key text to array position is
 * built beside it. The index holds views, and for short keys these point into the array itself, so
 * moving entries can invalidate it. The array is either allocated here or lent through useStorage,
 * and ownsData_ records which, deciding whether it is freed and whether a move can take it whole.
 */
#include "base/value_map.h"

#include <utility>

namespace medora {

namespace {
const Value kNullValue;
}  // namespace

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    // Going through set makes a repeated key keep its first position and take its last value.
    for (const auto& e : entries) set(e.key, e.value);
}

ValueMap::ValueMap(const ValueMap& other) {
    reserve(other.size_);
    // size_ grows with each entry built, so it counts only finished ones.
    for (const Entry& e : other) new (data_ + size_++) Entry(e);
    if (other.index_) rebuildIndex();
}

ValueMap::ValueMap(ValueMap&& other) noexcept {
    *this = std::move(other);
}

ValueMap& ValueMap::operator=(const ValueMap& other) {
    if (this != &other) {
        ValueMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ValueMap& ValueMap::operator=(ValueMap&& other) noexcept {
    if (this == &other) return *this;
    clear();
    if (other.ownsData_) {
        if (ownsData_) ::operator delete(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        ownsData_ = true;
        // The array changes hands without moving, so the index's views into its keys still hold.
        index_ = std::move(other.index_);
        return *this;
    }
    // The other's entries sit in its owner's memory: move them over one by one.
    if (capacity_ < other.size_) {
        // clear() has already destroyed the entries, so only raw memory is freed here.
        if (ownsData_) ::operator delete(data_);
        data_ = static_cast<Entry*>(::operator new(sizeof(Entry) * other.size_));
        capacity_ = other.size_;
        ownsData_ = true;
    }
    for (uint32_t i = 0; i < other.size_; ++i) new (data_ + i) Entry(std::move(other.data_[i]));
    size_ = other.size_;
    other.clear();
    // The entries now have new addresses, so the index is built afresh instead of taken from the
    // source.
    if (size_ > kIndexThreshold) rebuildIndex();
    return *this;
}

ValueMap::~ValueMap() {
    clear();
    if (ownsData_) ::operator delete(data_);
}

// The storage must be raw, aligned for Entry, large enough for `capacity` entries, and must
// outlive its use here. The map destroys the entries it puts there but never frees the memory.
void ValueMap::useStorage(void* storage, size_t capacity) {
    clear();
    if (ownsData_) ::operator delete(data_);
    data_ = static_cast<Entry*>(storage);
    capacity_ = static_cast<uint32_t>(capacity);
    ownsData_ = false;
}

// The array and its capacity stay for reuse.
void ValueMap::clear() noexcept {
    for (uint32_t i = 0; i < size_; ++i) data_[i].~Entry();
    size_ = 0;
    index_.reset();
}

void ValueMap::moveTo(size_t capacity) {
    auto* fresh = static_cast<Entry*>(::operator new(sizeof(Entry) * capacity));
    for (uint32_t i = 0; i < size_; ++i) {
        new (fresh + i) Entry(std::move(data_[i]));
        data_[i].~Entry();
    }
    if (ownsData_) ::operator delete(data_);
    data_ = fresh;
    capacity_ = static_cast<uint32_t>(capacity);
    ownsData_ = true;
}

void ValueMap::reserve(size_t n) {
    if (n > capacity_) moveTo(n);
}

// Order counts: a map with a then b differs from one with b then a, even with equal values.
bool ValueMap::operator==(const ValueMap& other) const {
    if (size_ != other.size_) return false;
    for (uint32_t i = 0; i < size_; ++i)
        if (!(data_[i] == other.data_[i])) return false;
    return true;
}

void ValueMap::rebuildIndex() {
    index_ = std::make_unique<std::unordered_map<std::string_view, size_t>>();
    index_->reserve(size_ * 2);
    // emplace ignores a key already present, so a repeated key resolves to its first entry, as the
    // scans in indexOf do.
    for (size_t i = 0; i < size_; ++i) index_->emplace(data_[i].key.view(), i);
}

std::ptrdiff_t ValueMap::indexOf(std::string_view key) const {
    if (index_) {
        auto it = index_->find(key);
        return it == index_->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    if (Key::fitsInline(key)) {
        // An inline probe costs no allocation and lets each short key be compared as two words.
        const Key probe(key);
        for (size_t i = 0; i < size_; ++i)
            if (data_[i].key == probe) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
    // A key too long for inline storage can only match a heap key, so the others are skipped
    // without reading their text.
    for (size_t i = 0; i < size_; ++i)
        if (data_[i].key.isHeap() && data_[i].key.view() == key)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

const Value* ValueMap::find(std::string_view key) const {
    auto i = indexOf(key);
    return i < 0 ? nullptr : &data_[static_cast<size_t>(i)].value;
}

Value* ValueMap::find(std::string_view key) {
    auto i = indexOf(key);
    return i < 0 ? nullptr : &data_[static_cast<size_t>(i)].value;
}

const Value* ValueMap::findKey(const Key& key) const {
    // The index is keyed by text and heap keys need a text comparison, so both go through find; an
    // inline key can be compared as it is.
    if (index_ || key.isHeap()) return find(key.view());
    for (const Entry& e : *this)
        if (e.key == key) return &e.value;
    return nullptr;
}

// A missing key and a stored null look the same here; find tells them apart.
const Value& ValueMap::get(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : kNullValue;
}

void ValueMap::set(Key key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    appendUnchecked(key, std::move(value));
}

void ValueMap::appendGrowing(const Key& key, Value value) {
    // This must be noted before moveTo, which raises capacity_ and would make the test false.
    const bool reallocates = size_ == capacity_;
    // Capacity goes 4, 8, 16 and so on, so appends copy few entries on average.
    if (reallocates) moveTo(capacity_ < 4 ? 4 : capacity_ * 2);
    new (data_ + size_) Entry{key, std::move(value)};
    ++size_;
    // The index holds views into the keys; a reallocation moves inline keys.
    if (index_ && !reallocates) {
        // No entry moved, so adding the new one is enough.
        index_->emplace(data_[size_ - 1].key.view(), size_ - 1);
    } else if (index_ || size_ > kIndexThreshold) {
        rebuildIndex();
    }
}

bool ValueMap::erase(std::string_view key) {
    auto i = indexOf(key);
    if (i < 0) return false;
    // Shifting the later entries down keeps their order and leaves the last slot as the one to
    // destroy.
    for (auto j = static_cast<uint32_t>(i); j + 1 < size_; ++j) data_[j] = std::move(data_[j + 1]);
    data_[--size_].~Entry();
    // Later entries have changed position and address, so the old index cannot be kept.
    index_.reset();
    if (size_ > kIndexThreshold) rebuildIndex();
    return true;
}

}  // namespace medora
