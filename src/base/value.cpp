#include "base/value.h"

#include "base/compiler.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/json.h"

namespace medora {

namespace detail {

// Every text's memory is headed by a SharedChunk: one text of its own, or an arena chunk of many.
struct TextBlock {
    SharedChunk* owner;
    size_t size;
    char* chars() { return reinterpret_cast<char*>(this + 1); }
};

namespace {
constexpr size_t kHead = sizeof(SharedChunk);
static_assert(kHead % alignof(TextBlock) == 0);

TextBlock* placeBlock(void* at, SharedChunk* owner, std::string_view text) {
    auto* block = new (at) TextBlock{owner, text.size()};
    if (!text.empty()) std::memcpy(block->chars(), text.data(), text.size());
    return block;
}
}  // namespace

TextBlock* makeTextBlock(std::string_view text) {
    void* memory = ::operator new(kHead + sizeof(TextBlock) + text.size());
    auto* owner = new (memory) SharedChunk{{1}};
    return placeBlock(static_cast<char*>(memory) + kHead, owner, text);
}

void retain(TextBlock* block) noexcept {
    block->owner->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(TextBlock* block) noexcept {
    releaseChunk(block->owner, 1);
}

void releaseChunk(SharedChunk* chunk, size_t n) noexcept {
    if (chunk->refs.fetch_sub(n, std::memory_order_acq_rel) == n) {
        chunk->~SharedChunk();
        ::operator delete(static_cast<void*>(chunk));
    }
}

namespace {
constexpr size_t kPrepaidRefs = size_t{1} << 40;
constexpr size_t kChunkHead = 16;  // the SharedChunk, rounded so pieces may be 16-aligned
}  // namespace

ChunkCarver::Piece ChunkCarver::take(size_t bytes) {
    const size_t need = (bytes + 7) & ~size_t{7};
    if (!chunk_ || used_ + need > chunkBytes_) {
        close();
        chunk_ = new (::operator new(chunkBytes_)) SharedChunk{{kPrepaidRefs}};
        used_ = kChunkHead;
        handedOut_ = 0;
    }
    char* at = reinterpret_cast<char*>(chunk_) + used_;
    used_ += need;
    ++handedOut_;
    return {at, chunk_};
}

void ChunkCarver::close() noexcept {
    if (!chunk_) return;
    releaseChunk(chunk_, kPrepaidRefs - handedOut_);
    chunk_ = nullptr;
}

std::string_view textOf(const TextBlock* block) noexcept {
    return {reinterpret_cast<const char*>(block + 1), block->size};
}

}  // namespace detail

namespace {
const Value kNullValue;
}

// Key

void Key::makeHeap(std::string_view text) {
    detail::TextBlock* b = detail::makeTextBlock(text);
    std::memcpy(bytes_, &b, sizeof b);
    bytes_[kLast] = kHeap;
}

uint64_t Key::hash() const noexcept {
    if (isHeap()) return std::hash<std::string_view>{}(view());
    uint64_t lo, hi;
    std::memcpy(&lo, bytes_, 8), std::memcpy(&hi, bytes_ + 8, 8);
    // Two rounds of multiply-and-fold: cheap, and every input bit reaches the low bits.
    return foldedMultiply(foldedMultiply(lo ^ 0x9E3779B97F4A7C15ull, hi ^ 0xD6E8FEB86659FD93ull),
                          0x9E3779B97F4A7C15ull);
}

Key& Key::operator=(const Key& other) noexcept {
    if (this != &other) {
        Key copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        if (bytes_[kLast] == kHeap) detail::release(block());
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memset(other.bytes_, 0, sizeof other.bytes_);
    }
    return *this;
}

uint64_t hashText(std::string_view text) noexcept {
    if (Key::fitsInline(text)) return Key(text).hash();
    return std::hash<std::string_view>{}(text);
}

// TextArena

Value TextArena::longText(std::string_view s) {
    const size_t need = sizeof(detail::TextBlock) + s.size();
    if (need > kChunkBytes / 4) return Value(s);
    detail::ChunkCarver::Piece piece = chunks_.take(need);
    detail::TextBlock* block = detail::placeBlock(piece.at, piece.chunk, s);
    Value v;
    v.set(reinterpret_cast<uintptr_t>(block), Value::kLongText);
    return v;
}

// Value

void Value::throwWrongKind() {
    throw std::logic_error("value read as the wrong kind");
}

void Value::setLongText(std::string_view s) {
    set(reinterpret_cast<uintptr_t>(detail::makeTextBlock(s)), kLongText);
}

Value::Value(ValueList l) {
    u_.list = new ValueList(std::move(l));
    tagRef() = kList;
}

Value::Value(ValueMap m) {
    u_.map = new ValueMap(std::move(m));
    tagRef() = kMap;
}

void Value::copyOwned(const Value& other) {
    switch (other.tagValue() & kKindMask) {
        case kList:
            u_.list = new ValueList(*other.u_.list);
            break;
        case kMap:
            u_.map = new ValueMap(*other.u_.map);
            break;
        case kLongText:
            detail::retain(other.u_.text);
            u_.text = other.u_.text;
            break;
        default:
            std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
            return;
    }
    tagRef() = other.tagValue();
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Value::destroyOwned() noexcept {
    switch (tagValue() & kKindMask) {
        case kList:
            delete u_.list;
            break;
        case kMap:
            delete u_.map;
            break;
        case kLongText:
            detail::release(u_.text);
            break;
        default:
            break;
    }
    tagRef() = kNull;
}

bool Value::operator==(const Value& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return u_.b == other.u_.b;
        case Kind::Int:
            return u_.i == other.u_.i;
        case Kind::Real:
            return u_.d == other.u_.d;
        case Kind::Text:
            return asText() == other.asText();
        case Kind::List:
            return *u_.list == *other.u_.list;
        case Kind::Map:
            return *u_.map == *other.u_.map;
    }
    return false;
}

// ValueMap

ValueMap::ValueMap(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    for (const auto& e : entries) set(e.key, e.value);
}

ValueMap::ValueMap(const ValueMap& other) {
    reserve(other.size_);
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
        index_ = std::move(other.index_);
        return *this;
    }
    // The other's entries sit in its owner's memory: move them over one by one.
    if (capacity_ < other.size_) {
        if (ownsData_) ::operator delete(data_);
        data_ = static_cast<Entry*>(::operator new(sizeof(Entry) * other.size_));
        capacity_ = other.size_;
        ownsData_ = true;
    }
    for (uint32_t i = 0; i < other.size_; ++i) new (data_ + i) Entry(std::move(other.data_[i]));
    size_ = other.size_;
    other.clear();
    if (size_ > kIndexThreshold) rebuildIndex();
    return *this;
}

ValueMap::~ValueMap() {
    clear();
    if (ownsData_) ::operator delete(data_);
}

void ValueMap::useStorage(void* storage, size_t capacity) {
    clear();
    if (ownsData_) ::operator delete(data_);
    data_ = static_cast<Entry*>(storage);
    capacity_ = static_cast<uint32_t>(capacity);
    ownsData_ = false;
}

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

bool ValueMap::operator==(const ValueMap& other) const {
    if (size_ != other.size_) return false;
    for (uint32_t i = 0; i < size_; ++i)
        if (!(data_[i] == other.data_[i])) return false;
    return true;
}

void ValueMap::rebuildIndex() {
    index_ = std::make_unique<std::unordered_map<std::string_view, size_t>>();
    index_->reserve(size_ * 2);
    for (size_t i = 0; i < size_; ++i) index_->emplace(data_[i].key.view(), i);
}

std::ptrdiff_t ValueMap::indexOf(std::string_view key) const {
    if (index_) {
        auto it = index_->find(key);
        return it == index_->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    if (Key::fitsInline(key)) {
        const Key probe(key);
        for (size_t i = 0; i < size_; ++i)
            if (data_[i].key == probe) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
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
    if (index_ || key.isHeap()) return find(key.view());
    for (const Entry& e : *this)
        if (e.key == key) return &e.value;
    return nullptr;
}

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
    const bool reallocates = size_ == capacity_;
    if (reallocates) moveTo(capacity_ < 4 ? 4 : capacity_ * 2);
    new (data_ + size_) Entry{key, std::move(value)};
    ++size_;
    // The index holds views into the keys; a reallocation moves inline keys.
    if (index_ && !reallocates) {
        index_->emplace(data_[size_ - 1].key.view(), size_ - 1);
    } else if (index_ || size_ > kIndexThreshold) {
        rebuildIndex();
    }
}

bool ValueMap::erase(std::string_view key) {
    auto i = indexOf(key);
    if (i < 0) return false;
    for (auto j = static_cast<uint32_t>(i); j + 1 < size_; ++j) data_[j] = std::move(data_[j + 1]);
    data_[--size_].~Entry();
    index_.reset();
    if (size_ > kIndexThreshold) rebuildIndex();
    return true;
}

std::string formatReal(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    // sci looks like "-1.2345e+06": split into sign, digits and exponent.
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.') digits += c;
    int exp = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    std::string out = negative ? "-" : "";
    if (exp >= 21 || exp < -6) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += exp < 0 ? '-' : '+';
        out += std::to_string(std::abs(exp));
        return out;
    }
    if (exp < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    size_t intDigits = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, intDigits);
        out += '.';
        out.append(digits, intDigits, std::string::npos);
    }
    return out;
}

std::string Value::toText() const {
    switch (kind()) {
        case Kind::Null:
            return {};
        case Kind::Bool:
            return asBool() ? "true" : "false";
        case Kind::Int:
            return std::to_string(asInt());
        case Kind::Real:
            return formatReal(asReal());
        case Kind::Text:
            return std::string(asText());
        case Kind::List:
        case Kind::Map:
            return writeJson(*this);
    }
    return {};
}

std::string_view trimView(std::string_view s) {
    // Most texts start and end with a visible ASCII character: nothing to trim. White space is
    // at most ' ', and each Unicode space below starts and ends with a byte of 0x80 or more.
    if (!s.empty()) {
        const auto first = static_cast<unsigned char>(s.front()),
                   last = static_cast<unsigned char>(s.back());
        if (first > ' ' && first < 0x80 && last > ' ' && last < 0x80) return s;
    }
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    // Also trim the non-breaking and other common Unicode spaces people paste.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view ws : {"\xC2\xA0", "\xE2\x80\xAF", "\xE3\x80\x80", "\xEF\xBB\xBF"}) {
            if (s.size() >= ws.size() && s.substr(0, ws.size()) == ws) {
                s.remove_prefix(ws.size());
                changed = true;
            }
            if (s.size() >= ws.size() && s.substr(s.size() - ws.size()) == ws) {
                s.remove_suffix(ws.size());
                changed = true;
            }
        }
        while (!s.empty() && isSpace(s.front())) s.remove_prefix(1), changed = true;
        while (!s.empty() && isSpace(s.back())) s.remove_suffix(1), changed = true;
    }
    return s;
}

std::string trim(std::string_view s) {
    return std::string(trimView(s));
}

std::string toLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string_view s = trimView(text);
    if (s.empty()) return std::nullopt;
    // Validate the grammar ourselves: from_chars would also take "inf", "nan" and hex.
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    size_t intDigits = i - intStart;
    size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t fracStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        fracDigits = i - fracStart;
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == expStart) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string_view body = s;
    if (body.front() == '+') body.remove_prefix(1);
    double out = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), out);
    if (res.ec == std::errc::result_out_of_range || res.ptr != body.data() + body.size()) {
        // Overflow reads as infinity, underflow as zero, as strtod does.
        out = std::strtod(std::string(body).c_str(), nullptr);
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace medora
