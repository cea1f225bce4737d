/*
 * Carries the parts of a value that own memory, along with comparison and text output. The tag in
 * the last byte says which union member is live, and copying, destroying and comparing all branch
 * on it. Lists and maps are copied deeply, while a long text only gains a reference.
 */
#include "base/value.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "base/json.h"

namespace medora {

void Value::throwWrongKind() {
    throw std::logic_error("value read as the wrong kind");
}

void Value::setLongText(std::string_view s) {
    set(reinterpret_cast<uintptr_t>(detail::makeTextBlock(s)), kLongText);
}

Value::Value(ValueList l) {
    u_.list = new ValueList(std::move(l));
    // The tag is in byte 15, clear of the pointer in the first eight bytes, so the two writes do
    // not disturb each other.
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
            // The remaining kinds own nothing outside the 16 bytes, so a plain copy brings payload
            // and tag together.
            std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
            return;
    }
    tagRef() = other.tagValue();
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Copying first keeps the source readable even when it is an element of this value's own
        // list, which the move destroys.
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
    // As null the value owns nothing, so a later reset will not free the payload again.
    tagRef() = kNull;
}

bool Value::operator==(const Value& other) const {
    // Kinds must match first, so the integer 1 and the real 1.0 are unequal.
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Null:
            return true;
        case Kind::Bool:
            return u_.b == other.u_.b;
        case Kind::Int:
            return u_.i == other.u_.i;
        case Kind::Real:
            // This follows floating-point rules: NaN differs from itself, and 0.0 equals -0.0.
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

std::string formatReal(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back to the same double.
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
    // Plain notation covers exponents -6 to 20: 0.000001 is written out, while 1e-7 and 1e+21 keep
    // an exponent.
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
        // For 0.0015 the digits are "15" and exp is -3, so two zeros go in after the point.
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    size_t intDigits = static_cast<size_t>(exp) + 1;
    // For 900 the only digit is "9" and intDigits is 3, so two zeros and ".0" follow.
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
        out += ".0";
    } else {
        // For 1234.5 the digits are "12345" and intDigits is 4, so the point goes after the
        // fourth.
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

}  // namespace medora
