#pragma once
// Record numbers: a table's prefix and its counter, at least four digits (LAB-0001, MR-12345).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"

namespace medora {

std::string numberText(std::string_view prefix, int64_t n);

// A counter's value as counters.json holds it: a number from 0 to the largest int64 with any
// fraction cut off (9.5 → 9), else nothing (negative, out of range, not a number).
std::optional<int64_t> counterValue(const Value& value);
// The counter part of a number text written with this prefix ("LAB-0042" → 42), else nothing.
std::optional<int64_t> numberInText(std::string_view text, std::string_view prefix);

// Consecutive number texts, counted on in place instead of formatted anew each time.
class NumberSeries {
public:
    NumberSeries(std::string_view prefix, int64_t first);
    std::string_view current() const { return text_; }
    int64_t currentNumber() const { return next_; }
    void advance();

private:
    std::string prefix_;
    std::string text_;
    int64_t next_;
};

}  // namespace medora
