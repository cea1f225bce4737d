#include "store/record_numbers.h"

#include <charconv>
#include <cmath>

namespace medora {

std::string numberText(std::string_view prefix, int64_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    auto count = static_cast<size_t>(end - digits);
    std::string number(prefix);
    if (count < 4) number.append(4 - count, '0');
    number.append(digits, count);
    return number;
}

std::optional<int64_t> counterValue(const Value& value) {
    if (value.isInt()) return value.asInt() >= 0 ? std::optional(value.asInt()) : std::nullopt;
    if (!value.isReal()) return std::nullopt;
    const double v = value.asReal();
    // 2^63 is the first double past int64; a sign is no counter either. A fraction is cut off,
    // as loading and restoring read every counter.
    if (!(v >= 0 && v < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(std::trunc(v));
}

std::optional<int64_t> numberInText(std::string_view text, std::string_view prefix) {
    if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    std::string_view digits = text.substr(prefix.size());
    int64_t n = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (error != std::errc() || end != digits.data() + digits.size() || n < 0) return std::nullopt;
    return n;
}

NumberSeries::NumberSeries(std::string_view prefix, int64_t first)
    : prefix_(prefix), text_(numberText(prefix, first)), next_(first) {}

void NumberSeries::advance() {
    ++next_;
    // Counting digits on in place holds for numbers numberText writes without a sign.
    if (next_ <= 0) {
        text_ = numberText(prefix_, next_);
        return;
    }
    for (size_t i = text_.size(); i > prefix_.size(); --i) {
        if (text_[i - 1] != '9') {
            ++text_[i - 1];
            return;
        }
        text_[i - 1] = '0';
    }
    text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(prefix_.size()), '1');
}

}  // namespace medora
