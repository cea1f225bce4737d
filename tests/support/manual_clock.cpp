#include "manual_clock.h"

namespace medora {

Date ManualClock::localToday() const {
    int64_t localSeconds = micros_ / 1000000 + offset_;
    int64_t days = localSeconds / 86400 - (localSeconds % 86400 < 0 ? 1 : 0);
    return civilFromDays(days);
}

void ManualClock::setToday(const Date& d) {
    // Noon local time, so that small clock steps stay on the same day.
    micros_ = (daysFromCivil(d) * 86400 + 43200 - offset_) * 1000000;
}

}  // namespace medora
