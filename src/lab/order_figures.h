#pragma once
// The laboratory's reckoning of one order: its items, what its tests cost, what is still due,
// and how a result compares with its test's normal range. Statistics, the dashboard, reports,
// documents and messages all read orders through these, so they never disagree.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date.h"
#include "store/record_store.h"

namespace medora {

// The order's status words, in the order the status field offers them.
inline constexpr const char* kStatusRegistered = "Registered";
inline constexpr const char* kStatusSampleCollected = "Sample collected";
inline constexpr const char* kStatusInProgress = "In progress";
inline constexpr const char* kStatusReported = "Reported";
inline constexpr const char* kStatusDelivered = "Delivered";

struct OrderFigures {
    size_t items = 0;
    double total = 0;  // sum of the items' current test prices
    double net = 0;    // total less discount, at least 0
    double due = 0;    // net less paid, at least 0
};

// The order's items, in store order.
RecordRange orderItems(const RecordStore& store, const Record& order);
// The item's test, or nothing when it was removed (after sync or import).
RecordPtr itemTest(const RecordStore& store, const Record& item);

OrderFigures orderFigures(const RecordStore& store, const Record& order);
// The figures when the items are already at hand.
OrderFigures orderFigures(const RecordStore& store, const Record& order, const RecordRange& items);

// Reckons many orders during one build of a dashboard or report, while the store does not
// change: the catalogue's prices are read once, at construction, instead of once per item.
class OrderReckoner {
public:
    explicit OrderReckoner(const RecordStore& store);
    OrderFigures figures(const Record& order) const;
    // The item's test's current price, or nothing when the test is missing.
    std::optional<double> priceOf(const Record& item) const;

private:
    const RecordStore& store_;
    std::unordered_map<std::string, double> prices_;  // test id → price
};

// A test's numeric normal range as the lab meant it. A limit is there when its field is not
// empty, except that an upper end of 0 under a lower end of 0 or more is no upper end (an empty
// number is stored as 0), and 0 – 0 is no range.
struct NormalLimits {
    std::optional<double> low, high;
};
NormalLimits normalLimits(const Record& test);

// "H", "L" or "": the trimmed result read as a whole decimal number against the test's limits,
// both inclusive, the low one first. Qualitative results and missing tests are never flagged.
std::string resultFlag(const Record& item, const Record* test);
std::string resultFlag(const RecordStore& store, const Record& item);

// "Non-reactive", "12 – 16", " – 200", "≥ 5", or "" for a missing test or no range.
std::string normalRangeText(const Record* test);

// Neither "Reported" nor "Delivered": the dashboard's pending orders.
bool isPendingStatus(std::string_view status);
bool isSameMonth(const std::optional<Date>& date, const Date& today);

}  // namespace medora
