/*
 * Dates come from the operating system's local time in one clock, and from a settable count of
 * microseconds plus an offset in seconds in the other.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace medora {

int64_t SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Date SystemClock::localToday() const {
    std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Date ManualClock::localToday() const {
    int64_t localSeconds = micros_ / 1000000 + offset_;
    // Division truncates towards zero, so times before 1970 need one day less: -1 second gives 0 -
    // 1 = -1, the last day of 1969.
    int64_t days = localSeconds / 86400 - (localSeconds % 86400 < 0 ? 1 : 0);
    return civilFromDays(days);
}

void ManualClock::setToday(const Date& d) {
    // Noon local time, so that small clock steps stay on the same day.
    micros_ = (daysFromCivil(d) * 86400 + 43200 - offset_) * 1000000;
}

}  // namespace medora
