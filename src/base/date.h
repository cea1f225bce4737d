#pragma once
// A calendar date without time or zone: the unit of stored dates (2025-03-07) and of "today".

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace medora {

struct Date {
    int year = 1970;
    int month = 1;
    int day = 1;
    auto operator<=>(const Date&) const = default;
};

bool isValidDate(int year, int month, int day);
int daysInMonth(int year, int month);
// Days since 1970-01-01 (proleptic Gregorian); negative before.
int64_t daysFromCivil(const Date& d);
Date civilFromDays(int64_t days);
Date addDays(const Date& d, int64_t days);

}  // namespace medora
