/*
 * Reads the system's wall clock, as microseconds since the epoch or as today's local date.
 */
#include "platform/posix/system_clock.h"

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
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace medora
