#include "documents/pdf/column_widths.h"

#include <algorithm>
#include <numeric>

namespace medora::pdf {

namespace {

double sum(const std::vector<double>& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

std::vector<double> scaledTo(const std::vector<double>& widths, double total) {
    const double all = sum(widths);
    std::vector<double> out(widths.size(), widths.empty() ? 0 : total / widths.size());
    if (all <= 0) return out;
    for (size_t i = 0; i < widths.size(); ++i) out[i] = widths[i] * total / all;
    return out;
}

// Each column's least width cut down to `cap`, but not below its floor.
std::vector<double> capped(const std::vector<double>& least, const std::vector<double>& floor,
                           double cap) {
    std::vector<double> out(least.size());
    for (size_t i = 0; i < least.size(); ++i) out[i] = std::max(floor[i], std::min(least[i], cap));
    return out;
}

}  // namespace

std::vector<double> columnWidths(const std::vector<TextWidths>& needs, double total,
                                 double narrowest) {
    std::vector<double> natural, least, floor;
    for (const TextWidths& need : needs) {
        natural.push_back(std::max(need.natural, need.whole));
        least.push_back(std::max(std::min(need.widestWord, need.natural), need.whole));
        floor.push_back(std::max(need.whole, std::min(least.back(), narrowest)));
    }
    const double naturalSum = sum(natural);
    if (naturalSum <= total) return scaledTo(natural, total);
    const double leastSum = sum(least);
    if (leastSum <= total) {
        // Every column gets its widest word, and the room left over goes to the columns in
        // proportion to what they still lack.
        std::vector<double> out = least;
        const double spare = total - leastSum, lacking = naturalSum - leastSum;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] += lacking > 0 ? (natural[i] - least[i]) * spare / lacking : 0;
        return out;
    }
    if (sum(floor) >= total) return scaledTo(floor, total);
    // The common width to which the widest columns are cut: the sum grows with it, so halving
    // the interval finds it.
    double low = 0, high = *std::max_element(least.begin(), least.end());
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (sum(capped(least, floor, middle)) > total ? high : low) = middle;
    }
    return capped(least, floor, low);
}

}  // namespace medora::pdf
