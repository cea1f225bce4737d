/*
 * Builds an id from a clock reading in base 36 followed by a sequence that steps on with each id,
 * so ids sharing one reading still differ.
 */
#include "store/record_ids.h"

#include <algorithm>

#include "platform/clock.h"

namespace medora {

namespace {
void appendBase36(uint64_t v, std::string& out) {
    // The largest uint64 takes 13 base-36 digits, and zero still gives "0".
    char digits[16];
    size_t n = sizeof digits;
    do {
        digits[--n] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
        v /= 36;
    } while (v > 0);
    out.append(digits + n, sizeof digits - n);
}
}  // namespace

std::string RecordIds::next() {
    return next(timePart(clock_->nowMicros()));
}

std::string RecordIds::timePart(int64_t micros) {
    std::string part;
    // A negative reading would turn huge in the unsigned cast, so it counts as 0.
    appendBase36(static_cast<uint64_t>(std::max<int64_t>(micros, 0)), part);
    return part;
}

std::string RecordIds::next(std::string_view timePart) {
    // No reserve: an id of up to 15 characters stays inside the string, with no allocation.
    std::string id(timePart);
    id += sequence_;
    // Adds one from the right with carry: "az" becomes "b0", and "zz" grows to "100".
    for (size_t i = sequence_.size();; --i) {
        if (i == 0) {
            sequence_.insert(sequence_.begin(), '1');
            break;
        }
        char& digit = sequence_[i - 1];
        if (digit == 'z') {
            digit = '0';
            continue;
        }
        digit = digit == '9' ? 'a' : static_cast<char>(digit + 1);
        break;
    }
    return id;
}

}  // namespace medora
