#pragma once
// The operating system's clock and time zone.

#include "platform/clock.h"

namespace medora {

class SystemClock : public Clock {
public:
    int64_t nowMicros() const override;
    Date localToday() const override;
};

}  // namespace medora
