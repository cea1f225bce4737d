#pragma once
// The dynamic value of a field, a setting or a JSON member, and the insertion-ordered map
// that holds records' values and JSON objects.
//
//   ValueMap m;
//   m.set("paid", 900.0);      // real: written as 900.0
//   m.set("discount", 0);      // integer: written as 0
//   m.set("paid", 1000.0);     // replaced in place; "paid" stays first

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace medora {

class Value;
using ValueList = std::vector<Value>;

// A flat vector with linear lookup for the small maps of records; once a map grows past a few
// dozen keys (the sync shadow, counters) a hash index over the keys takes over.
class ValueMap {
public:
    using Entry = std::pair<std::string, Value>;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);
    ValueMap(const ValueMap& other);
    ValueMap(ValueMap&& other) noexcept = default;
    ValueMap& operator=(const ValueMap& other);
    ValueMap& operator=(ValueMap&& other) noexcept = default;
    ~ValueMap();

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value under key, or a shared null value.
    const Value& get(std::string_view key) const;

    // Replaces in place when the key exists, else appends.
    void set(std::string key, Value value);
    // Appends without looking for an existing key; for readers that know keys are new.
    void appendUnchecked(std::string key, Value value);
    bool erase(std::string_view key);

    // Defined after Value: clang instantiates the vector's members here, where Value is
    // still incomplete.
    size_t size() const;
    bool empty() const;
    void reserve(size_t n);
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    const std::vector<Entry>& entries() const { return entries_; }

    bool operator==(const ValueMap& other) const;

private:
    static constexpr size_t kIndexThreshold = 32;
    void rebuildIndex();
    std::ptrdiff_t indexOf(std::string_view key) const;

    std::vector<Entry> entries_;
    std::unique_ptr<std::unordered_map<std::string_view, size_t>> index_;
};

class Value {
public:
    enum class Kind { Null, Bool, Int, Real, Text, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<int64_t>(i)) {}
    Value(int64_t i) : v_(i) {}
    Value(double d) : v_(d) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(ValueList l) : v_(std::move(l)) {}
    Value(ValueMap m) : v_(std::move(m)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInt() || isReal(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    bool asBool() const { return std::get<bool>(v_); }
    int64_t asInt() const { return std::get<int64_t>(v_); }
    double asReal() const { return std::get<double>(v_); }
    // Integer or real as a double.
    double asNumber() const { return isInt() ? static_cast<double>(asInt()) : asReal(); }
    const std::string& asText() const { return std::get<std::string>(v_); }
    const ValueList& asList() const { return std::get<ValueList>(v_); }
    ValueList& asList() { return std::get<ValueList>(v_); }
    const ValueMap& asMap() const { return std::get<ValueMap>(v_); }
    ValueMap& asMap() { return std::get<ValueMap>(v_); }

    // The reading rule "as text": null → "", integers plain, reals shortest round-trip with
    // ".0" after integral values, booleans "true"/"false". Lists and maps give their JSON.
    std::string toText() const;

    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, ValueList, ValueMap> v_;
};

inline size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline void ValueMap::reserve(size_t n) { entries_.reserve(n); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_.end(); }

// Shortest decimal that reads back to d, with ".0" after integral values (900.0, 0.6, 1e+21).
std::string formatReal(double d);

// Strict decimal floating-point reading of the whole text (optional sign, digits with optional
// point and fraction, optional exponent; surrounding white space allowed).
std::optional<double> parseDecimal(std::string_view text);

std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);
std::string toLowerAscii(std::string_view s);

}  // namespace medora
