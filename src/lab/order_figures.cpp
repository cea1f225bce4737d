/*
 * Works out an order's money and judges its results from the orders, items and tests in the store.
 * Nothing computed is saved: an order's items are found by its id, each item leads to its test,
 * and prices and limits are read from there, so a changed price alters old orders too.
 * OrderReckoner does the same sums from prices read beforehand. The flag and the range text both
 * rest on normalLimits.
 */
#include "lab/order_figures.h"

#include <algorithm>

namespace medora {

RecordRange orderItems(const RecordStore& store, const Record& order) {
    return store.recordsWhere("items", "order", order.id);
}

RecordPtr itemTest(const RecordStore& store, const Record& item) {
    // A text id is used directly; any other kind of value is looked up by its text form.
    const Value& test = item.values.get("test");
    if (test.isText()) return store.getRecord("tests", test.asText());
    return store.getRecord("tests", test.toText());
}

OrderFigures orderFigures(const RecordStore& store, const Record& order, const RecordRange& items) {
    OrderFigures f;
    f.items = items.size();
    // An item whose test is gone adds nothing to the total but still counts in f.items.
    for (const RecordPtr& item : items)
        if (RecordPtr test = itemTest(store, *item)) f.total += numberOf(*test, "price");
    // Prices of 900 with a discount of 100 and 300 paid give net 800 and due 500. A discount above
    // the total gives 0, not a negative bill.
    f.net = std::max(0.0, f.total - numberOf(order, "discount"));
    f.due = std::max(0.0, f.net - numberOf(order, "paid"));
    return f;
}

OrderFigures orderFigures(const RecordStore& store, const Record& order) {
    return orderFigures(store, order, orderItems(store, order));
}

// Keeps a reference, so the store must outlive this object. Prices changed later are not noticed.
OrderReckoner::OrderReckoner(const RecordStore& store) : store_(store) {
    for (const RecordPtr& test : store.recordsOf("tests"))
        prices_.emplace(test->id, numberOf(*test, "price"));
}

std::optional<double> OrderReckoner::priceOf(const Record& item) const {
    const Value& test = item.values.get("test");
    auto it =
        test.isText() ? prices_.find(std::string(test.asText())) : prices_.find(test.toText());
    // Nothing differs from a price of 0: the first means no such test, the second a free one.
    if (it == prices_.end()) return std::nullopt;
    return it->second;
}

OrderFigures OrderReckoner::figures(const Record& order) const {
    OrderFigures f;
    for (const RecordPtr& item : orderItems(store_, order)) {
        ++f.items;
        f.total += priceOf(*item).value_or(0);
    }
    f.net = std::max(0.0, f.total - numberOf(order, "discount"));
    f.due = std::max(0.0, f.net - numberOf(order, "paid"));
    return f;
}

NormalLimits normalLimits(const Record& test) {
    NormalLimits limits;
    if (!textOf(test, "low").empty()) limits.low = numberOf(test, "low");
    if (!textOf(test, "high").empty()) limits.high = numberOf(test, "high");
    // The form stores an empty number as 0, so 0 cannot be an upper end the lab meant: under a
    // lower end above 0 it is "no upper end", and 0 – 0 is no range at all.
    if (limits.high == 0.0 && limits.low && *limits.low >= 0) {
        // Limits 5 and 0 become "5 or more", while -5 and 0 stay as they are, since 0 is a real
        // upper end there.
        limits.high.reset();
        if (*limits.low == 0) limits.low.reset();
    }
    return limits;
}

std::string resultFlag(const Record& item, const Record* test) {
    if (!test) return {};
    std::optional<double> r = parseDecimal(trimView(textOf(item, "result")));
    if (!r) return {};
    const NormalLimits limits = normalLimits(*test);
    if (limits.low && *r < *limits.low) return "L";
    if (limits.high && *r > *limits.high) return "H";
    return {};
}

std::string resultFlag(const RecordStore& store, const Record& item) {
    RecordPtr test = itemTest(store, item);
    return resultFlag(item, test.get());
}

std::string normalRangeText(const Record* test) {
    if (!test) return {};
    std::string normal = textOf(*test, "normal");
    // Text written for the range wins over any numeric limits.
    if (!normal.empty()) return normal;
    const NormalLimits limits = normalLimits(*test);
    // The limits decide which ends to show, but the digits come from the fields' own text.
    if (limits.low && !limits.high) return "\u2265 " + textOf(*test, "low");
    if (!limits.low && !limits.high) return {};
    return (limits.low ? textOf(*test, "low") : std::string()) + " \u2013 " + textOf(*test, "high");
}

// An empty or unknown status counts as pending too.
bool isPendingStatus(std::string_view status) {
    return status != kStatusReported && status != kStatusDelivered;
}

bool isSameMonth(const std::optional<Date>& date, const Date& today) {
    return date && date->year == today.year && date->month == today.month;
}

}  // namespace medora
