#pragma once
// Read-only views of stored records that keep them alive without copying them: RecordList is a
// whole table as it stood when asked (recordsOf), RecordRange the records a lookup found
// (recordsWhere). Both stay valid after the table changes, and after the store is gone.

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "store/record.h"

namespace medora {

// A table's records in store order: a share of the table's copy-on-write list.
class RecordList {
public:
    using const_iterator = std::vector<RecordPtr>::const_iterator;
    using iterator = const_iterator;

    RecordList() = default;
    explicit RecordList(std::shared_ptr<const std::vector<RecordPtr>> records)
        : records_(std::move(records)) {}
    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const RecordPtr& operator[](size_t i) const { return list()[i]; }
    const RecordPtr& front() const { return list().front(); }
    const RecordPtr& back() const { return list().back(); }
    std::vector<RecordPtr> toVector() const { return list(); }

private:
    const std::vector<RecordPtr>& list() const;
    std::shared_ptr<const std::vector<RecordPtr>> records_;
};

// What recordsWhere finds: the records in store order, read-only. It keeps them alive, also
// after their table changes, without copying them or touching each one.
class RecordRange {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = RecordPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const RecordPtr*;
        using reference = const RecordPtr&;
        iterator() = default;
        iterator(const RecordPtr* records, const uint32_t* at) : records_(records), at_(at) {}
        reference operator*() const { return records_[*at_]; }
        pointer operator->() const { return &records_[*at_]; }
        reference operator[](difference_type n) const { return records_[at_[n]]; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++at_;
            return old;
        }
        iterator& operator--() {
            --at_;
            return *this;
        }
        iterator operator--(int) {
            iterator old = *this;
            --at_;
            return old;
        }
        iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) {
            return a.at_ - b.at_;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

    private:
        const RecordPtr* records_ = nullptr;
        const uint32_t* at_ = nullptr;
    };
    using const_iterator = iterator;

    RecordRange() = default;
    RecordRange(std::shared_ptr<const void> keep, const RecordPtr* records, const uint32_t* first,
                const uint32_t* last)
        : keep_(std::move(keep)), records_(records), first_(first), last_(last) {}
    iterator begin() const { return {records_, first_}; }
    iterator end() const { return {records_, last_}; }
    size_t size() const { return static_cast<size_t>(last_ - first_); }
    bool empty() const { return first_ == last_; }
    const RecordPtr& operator[](size_t i) const { return records_[first_[i]]; }
    const RecordPtr& front() const { return records_[*first_]; }
    std::vector<RecordPtr> toVector() const { return {begin(), end()}; }

private:
    std::shared_ptr<const void> keep_;
    const RecordPtr* records_ = nullptr;
    const uint32_t* first_ = nullptr;
    const uint32_t* last_ = nullptr;
};

}  // namespace medora
