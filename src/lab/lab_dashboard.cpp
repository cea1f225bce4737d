/*
 * Supplies the number tiles and record lists of the laboratory dashboard, all worked out from the
 * "orders" table of the store passed in. The builders at the end store functions uncalled, so
 * nothing is counted until one of them is invoked, and no result is kept between calls. Tiles
 * return finished text, while lists return the matching records. The "Reports pending" tile and
 * list both test with isPendingStatus, so the number and the rows follow one rule.
 */
#include "lab/lab_dashboard.h"

#include "app/formatting.h"
#include "lab/order_figures.h"
#include "store/record_store.h"

namespace medora {

namespace {

std::string ordersToday(const RecordStore& store, const MoneyFormat&) {
    // Read once before the loop, so the orders are compared with one and the same day.
    const Date today = store.today();
    size_t n = 0;
    for (const RecordPtr& order : store.recordsOf("orders"))
        if (dateOf(*order, "date") == today) ++n;
    return std::to_string(n);
}

std::string reportsPending(const RecordStore& store, const MoneyFormat&) {
    size_t n = 0;
    for (const RecordPtr& order : store.recordsOf("orders"))
        if (isPendingStatus(textOf(*order, "status"))) ++n;
    return std::to_string(n);
}

// Adds the net figure of orders dated in the current month; what has been paid on them plays no
// part here.
std::string revenueThisMonth(const RecordStore& store, const MoneyFormat& money) {
    const Date today = store.today();
    const OrderReckoner reckoner(store);
    double sum = 0;
    for (const RecordPtr& order : store.recordsOf("orders"))
        if (isSameMonth(dateOf(*order, "date"), today)) sum += reckoner.figures(*order).net;
    return formatMoney(money, sum);
}

// Covers orders of every date and status, unlike the month-bound revenue above.
std::string unpaidBills(const RecordStore& store, const MoneyFormat& money) {
    const OrderReckoner reckoner(store);
    double sum = 0;
    for (const RecordPtr& order : store.recordsOf("orders")) sum += reckoner.figures(*order).due;
    return formatMoney(money, sum);
}

// keep is a plain function pointer, so a lambda passed here must capture nothing. Matches stay in
// store order.
std::vector<RecordPtr> ordersWhere(const RecordStore& store, bool (*keep)(const std::string&)) {
    std::vector<RecordPtr> out;
    for (const RecordPtr& order : store.recordsOf("orders"))
        if (keep(textOf(*order, "status"))) out.push_back(order);
    return out;
}

}  // namespace

std::vector<DashboardTile> laboratoryTiles() {
    return {
        {.title = "Orders today", .compute = ordersToday},
        {.title = "Reports pending", .compute = reportsPending, .colour = Tone::Orange},
        {.title = "Revenue this month", .compute = revenueThisMonth, .colour = Tone::Green},
        {.title = "Unpaid bills", .compute = unpaidBills, .colour = Tone::Red},
    };
}

std::vector<DashboardList> laboratoryLists() {
    return {
        {.title = "Reports pending",
         .emptyText = "All reports are done.",
         .query =
             [](const RecordStore& store) {
                 return ordersWhere(store, [](const std::string& s) { return isPendingStatus(s); });
             }},
        {.title = "Ready to deliver",
         .emptyText = "Nothing here right now.",
         .query =
             [](const RecordStore& store) {
                 return ordersWhere(store,
                                    [](const std::string& s) { return s == kStatusReported; });
             }},
    };
}

}  // namespace medora
