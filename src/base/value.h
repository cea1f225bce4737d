#pragma once
// The dynamic value of a field, a setting or a JSON member. A large store holds millions of
// these, so a Value takes 16 bytes and keeps texts of up to 15 bytes inside itself; longer texts
// live in one shared, immutable block that copies only reference. Integers and reals stay apart
// (0 and 900.0 are written so).
//
// ValueMap (value_map.h, included at the end) holds records' values and JSON objects.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/key.h"
#include "base/text.h"
#include "base/text_block.h"
#include "base/wide_store.h"

namespace medora {

class Value;
class ValueMap;
using ValueList = std::vector<Value>;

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

// Shortest decimal that reads back to d, with ".0" after integral values (900.0, 0.6, 1e+21).
std::string formatReal(double d);

}  // namespace medora

// Most users of a Value also hold maps of them.
#include "base/value_map.h"
