#pragma once
// Current time, so that ids, "today" and timers can be driven by tests.

#include <cstdint>

#include "base/date.h"

namespace medora {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since 1970-01-01 00:00 UTC.
    virtual int64_t nowMicros() const = 0;
    // The calendar date of the user's local time zone now.
    virtual Date localToday() const = 0;
};

}  // namespace medora
