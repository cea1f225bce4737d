/*
 * Reads the time in microseconds since the Unix epoch and today's date in local time.
 */
#include "platform/system_clock.h"

#include <chrono>
#include <ctime>

#include "platform/process.h"

namespace medora {

int64_t SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Date SystemClock::localToday() const {
    const std::tm local = localCalendar(std::time(nullptr));
    // std::tm counts years from 1900 and months from 0.
    return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace medora
