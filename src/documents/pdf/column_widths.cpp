#include "documents/pdf/column_widths.h"

#include <algorithm>
#include <numeric>

namespace medora::pdf {

namespace {

std::vector<double> scaledTo(const std::vector<double>& widths, double total) {
    const double sum = std::accumulate(widths.begin(), widths.end(), 0.0);
    std::vector<double> out(widths.size(), widths.empty() ? 0 : total / widths.size());
    if (sum <= 0) return out;
    for (size_t i = 0; i < widths.size(); ++i) out[i] = widths[i] * total / sum;
    return out;
}

}  // namespace

std::vector<double> columnWidths(const std::vector<TextWidths>& needs, double total) {
    std::vector<double> natural, least;
    for (const TextWidths& need : needs) {
        natural.push_back(need.natural);
        least.push_back(std::min(need.widestWord, need.natural));
    }
    const double naturalSum = std::accumulate(natural.begin(), natural.end(), 0.0);
    if (naturalSum <= total) return scaledTo(natural, total);
    const double leastSum = std::accumulate(least.begin(), least.end(), 0.0);
    if (leastSum >= total) return scaledTo(least, total);
    // Between the two: every column gets its widest word, and the room left over goes to
    // the columns in proportion to what they still lack.
    std::vector<double> out = least;
    const double spare = total - leastSum, lacking = naturalSum - leastSum;
    for (size_t i = 0; i < out.size(); ++i) out[i] += (natural[i] - least[i]) * spare / lacking;
    return out;
}

}  // namespace medora::pdf
