#pragma once
// New record ids: the clock's microseconds in base 36, then a sequence in base 36 that keeps
// ids of the same microsecond apart. Copies of a store share one generator, so no two of them
// hand out the same id.

#include <cstdint>
#include <string>
#include <string_view>

namespace medora {

class Clock;

class RecordIds {
public:
    explicit RecordIds(const Clock& clock) : clock_(&clock) {}
    std::string next();
    // For a bulk operation that read the clock once (timePart of its time).
    std::string next(std::string_view timePart);
    static std::string timePart(int64_t micros);
    const Clock& clock() const { return *clock_; }

private:
    const Clock* clock_;
    // Counted on in place, so a bulk import does not divide for every id.
    std::string sequence_ = "0";
};

}  // namespace medora
