/*
 * Works out the figures and badges shown with orders, items, patients and doctors. The stats
 * builders return labels paired with small functions that take a record and the store, so a value
 * is computed from the current records when its function runs, not when the list is built. Order
 * money comes from orderFigures throughout, and an item's flag from resultFlag. The badge
 * functions map an order's status or an item's flag to a short text and a tone.
 */
#include "lab/lab_workflow.h"

#include "lab/order_figures.h"
#include "store/record_store.h"

namespace medora {

namespace {

// Wraps a count as a Computed, which lets the lambdas below return it without naming a type.
Computed integer(size_t n) {
    return Value(static_cast<int64_t>(n));
}

// Orders of the doctor dated in the month of the store's today.
std::vector<RecordPtr> doctorOrdersThisMonth(const Record& doctor, const RecordStore& store) {
    const Date today = store.today();
    std::vector<RecordPtr> out;
    // Selected by the doctor's id first and by month second; an order in which no doctor was
    // chosen is not found here.
    for (const RecordPtr& order : store.recordsWhere("orders", "doctor", doctor.id))
        if (isSameMonth(dateOf(*order, "date"), today)) out.push_back(order);
    return out;
}

}  // namespace

// The money stats recompute the order's figures on each call, so a change to its items, discount
// or payment needs no refresh step here.
std::vector<RecordStat> orderStats() {
    std::vector<RecordStat> stats;
    stats.push_back({.label = "Tests",
                     .compute =
                         [](const Record& order, const RecordStore& store) {
                             return integer(orderItems(store, order).size());
                         },
                     .inList = true});
    stats.push_back({.label = "Total",
                     .compute = [](const Record& order, const RecordStore& store) -> Computed {
                         return Value(orderFigures(store, order).net);
                     },
                     .inList = true,
                     .isMoney = true});
    stats.push_back(
        {.label = "Due",
         .compute = [](const Record& order, const RecordStore& store) -> Computed {
             return Value(orderFigures(store, order).due);
         },
         .isMoney = true,
         .tone = [](const Record& order, const RecordStore& store) -> std::optional<Tone> {
             // Red as long as anything is owed; a due of zero or less is green.
             return orderFigures(store, order).due > 0 ? Tone::Red : Tone::Green;
         }});
    stats.push_back({.label = "Results entered",
                     .compute = [](const Record& order, const RecordStore& store) -> Computed {
                         // Kept in a variable because it is used twice, for the loop and for the
                         // total after "of".
                         auto items = orderItems(store, order);
                         // Results are trimmed before the test, so one made of spaces isn't
                         // counted. Three items with the results "5.1", " " and "" give "1 of 3".
                         size_t entered = 0;
                         for (const RecordPtr& item : items)
                             if (!trimView(textOf(*item, "result")).empty()) ++entered;
                         return Value(std::to_string(entered) + " of " +
                                      std::to_string(items.size()));
                     }});
    stats.push_back({.label = "Abnormal results",
                     .compute =
                         [](const Record& order, const RecordStore& store) {
                             // Counts items with a non-empty flag, high and low alike; how far a
                             // result lies outside its range makes no difference.
                             size_t abnormal = 0;
                             for (const RecordPtr& item : orderItems(store, order))
                                 if (!resultFlag(store, *item).empty()) ++abnormal;
                             return integer(abnormal);
                         },
                     .tone = [](const Record&, const RecordStore&) -> std::optional<Tone> {
                         return Tone::Red;
                     }});
    return stats;
}

std::vector<RecordStat> itemStats() {
    std::vector<RecordStat> stats;
    stats.push_back({.label = "Normal range",
                     .compute = [](const Record& item, const RecordStore& store) -> Computed {
                         // The temporary RecordPtr lives until the end of this statement, so the
                         // raw pointer stays valid during the call. It is null when the item's
                         // test can't be found.
                         return Value(normalRangeText(itemTest(store, item).get()));
                     },
                     .inList = true});
    stats.push_back({.label = "Price",
                     .compute = [](const Record& item, const RecordStore& store) -> Computed {
                         RecordPtr test = itemTest(store, item);
                         // Without a test the price is left empty instead of 0, so it can't be
                         // mistaken for a free test.
                         return test ? Value(numberOf(*test, "price")) : Value();
                     },
                     .isMoney = true});
    return stats;
}

std::vector<RecordStat> patientStats() {
    std::vector<RecordStat> stats;
    stats.push_back(
        {.label = "Visits", .compute = [](const Record& patient, const RecordStore& store) {
             // Each order counts as one visit, whatever its date or status.
             return integer(store.recordsWhere("orders", "patient", patient.id).size());
         }});
    stats.push_back({.label = "Unpaid",
                     .compute = [](const Record& patient, const RecordStore& store) -> Computed {
                         // Runs over the patient's orders of all dates: dues of 500, 0 and 250
                         // give 750.
                         double due = 0;
                         for (const RecordPtr& order :
                              store.recordsWhere("orders", "patient", patient.id))
                             due += orderFigures(store, *order).due;
                         return Value(due);
                     },
                     .isMoney = true});
    return stats;
}

// Both stats take their orders from doctorOrdersThisMonth, so the count and the commission cover
// the same set.
std::vector<RecordStat> doctorStats() {
    std::vector<RecordStat> stats;
    stats.push_back({.label = "Referrals this month",
                     .compute = [](const Record& doctor, const RecordStore& store) {
                         return integer(doctorOrdersThisMonth(doctor, store).size());
                     }});
    stats.push_back({.label = "Commission this month",
                     .compute = [](const Record& doctor, const RecordStore& store) -> Computed {
                         double billed = 0;
                         for (const RecordPtr& order : doctorOrdersThisMonth(doctor, store))
                             billed += orderFigures(store, *order).net;
                         // The same formula as in doctorCommissions, to be kept in step with it:
                         // 12000 billed at 15 gives 1800.
                         return Value(billed * numberOf(doctor, "commission") / 100);
                     },
                     .isMoney = true});
    return stats;
}

// An order always gets a badge. A reported order reads "Ready" instead of showing its status text,
// matching the "Ready to deliver" list on the dashboard.
std::optional<StatusBadge> orderBadge(const Record& order, const RecordStore&) {
    std::string status = textOf(order, "status");
    if (status == kStatusDelivered) return StatusBadge{"Delivered", Tone::Green};
    if (status == kStatusReported) return StatusBadge{"Ready", Tone::Teal};
    if (status == kStatusRegistered) return StatusBadge{"Registered", Tone::Grey};
    // The remaining statuses, such as kStatusSampleCollected and kStatusInProgress, show their own
    // text in orange; a status added later would land here too.
    return StatusBadge{status, Tone::Orange};
}

// The flag is checked first and the empty result after it. A result that is present and not
// flagged gets no badge, so badges mark just the items that need attention.
std::optional<StatusBadge> itemBadge(const Record& item, const RecordStore& store) {
    std::string flag = resultFlag(store, item);
    if (flag == "H") return StatusBadge{"High", Tone::Red};
    if (flag == "L") return StatusBadge{"Low", Tone::Blue};
    if (textOf(item, "result").empty()) return StatusBadge{"Pending", Tone::Grey};
    return std::nullopt;
}

}  // namespace medora
