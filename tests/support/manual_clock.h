#pragma once
// A clock that moves only when told to; local time is UTC plus a fixed offset.

#include "platform/clock.h"

namespace medora {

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
