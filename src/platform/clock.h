#pragma once
// Current time, so that ids, "today" and timers can be driven by tests.

#include <cstdint>

#include "core/date.h"

namespace medora {

class Clock {
public:
    virtual ~Clock() = default;
    // Microseconds since 1970-01-01 00:00 UTC.
    virtual int64_t nowMicros() const = 0;
    // The calendar date of the user's local time zone now.
    virtual Date localToday() const = 0;
};

// The operating system's clock and time zone.
class SystemClock : public Clock {
public:
    int64_t nowMicros() const override;
    Date localToday() const override;
};

// A clock that moves only when told to; local time is UTC plus a fixed offset.
class ManualClock : public Clock {
public:
    explicit ManualClock(int64_t micros = 1741305600000000LL, int64_t utcOffsetSeconds = 0)
        : micros_(micros), offset_(utcOffsetSeconds) {}
    int64_t nowMicros() const override { return micros_; }
    Date localToday() const override;
    void setMicros(int64_t micros) { micros_ = micros; }
    void advanceMillis(int64_t ms) { micros_ += ms * 1000; }
    void setToday(const Date& d);

private:
    int64_t micros_;
    int64_t offset_;
};

}  // namespace medora
