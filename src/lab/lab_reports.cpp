/*
 * Builds the laboratory's report tables from the store. Each report walks the records once to
 * gather its sums, grouping or sorting them where needed, and then writes rows whose cells must
 * follow the order of its columns list. Order money comes from OrderReckoner, whereas revenue by
 * test adds up catalogue prices. The column numbers in moneyColumns and in the charts count from
 * 0, so inserting or moving a column means changing them too.
 */
#include "lab/lab_reports.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>

#include "lab/order_figures.h"
#include "store/record_store.h"

namespace medora {

namespace {

// The groups count in double; the count is rounded to a whole number for its cell.
Value integer(double n) {
    return Value(static_cast<int64_t>(std::llround(n)));
}

// An absent date becomes an empty value, so the row stays in the report with a blank cell.
Computed dateCell(const std::optional<Date>& date) {
    if (date) return *date;
    return Value();
}

}  // namespace

ReportTable dailyCollection(const RecordStore& store) {
    struct Day {
        double orders = 0, billed = 0, received = 0, due = 0;
    };
    // Stored date texts compare like dates, newest first; the empty group sorts last.
    std::map<std::string, Day, std::greater<>> days;
    const OrderReckoner reckoner(store);
    for (const RecordPtr& order : store.recordsOf("orders")) {
        OrderFigures f = reckoner.figures(*order);
        // The first order of a date creates its Day with zeros. Grouping is by the stored text, so
        // orders without a date gather under the empty key.
        Day& day = days[textOf(*order, "date")];
        day.orders += 1;
        day.billed += f.net;
        // The amount paid is booked on the order's own date, since the order holds one paid sum
        // and no payment date is read here.
        day.received += numberOf(*order, "paid");
        day.due += f.due;
    }
    ReportTable report;
    report.columns = {"Date", "Orders", "Billed", "Received", "Due"};
    report.moneyColumns = {2, 3, 4};
    // The key is turned back into a date for display; text that yields no date gives a blank cell.
    for (const auto& [text, day] : days)
        report.rows.push_back({dateCell(dateOfText(text)), integer(day.orders), Value(day.billed),
                               Value(day.received), Value(day.due)});
    return report;
}

ReportTable revenueByTest(const RecordStore& store) {
    struct Group {
        std::string name;
        double count = 0, revenue = 0;
    };
    // Each test's name and price, read once; groups appear in the order items first use them.
    struct Test {
        std::string name;
        double price = 0;
        // Position in groups, unset until an item first uses the test. An index stays valid when
        // groups grows, where a pointer or reference might not.
        std::optional<size_t> group;
    };
    std::unordered_map<std::string, Test> tests;
    for (const RecordPtr& t : store.recordsOf("tests"))
        tests.emplace(t->id, Test{textOf(*t, "name"), numberOf(*t, "price")});
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> byName;
    for (const RecordPtr& item : store.recordsOf("items")) {
        auto test = tests.find(textOf(*item, "test"));
        // An item whose test is no longer in the catalogue has neither name nor price, so it is
        // left out of the counts.
        if (test == tests.end()) continue;
        Test& t = test->second;
        if (!t.group) {
            // Tests with the same name share a group. Two tests named "CBC" priced 500 and 700,
            // each done once, give one row with 2 times done and revenue 1200.
            auto [it, added] = byName.try_emplace(t.name, groups.size());
            if (added) groups.push_back({t.name});
            t.group = it->second;
        }
        Group& g = groups[*t.group];
        g.count += 1;
        // Uses the price now in the catalogue; discounts and payments on the order don't enter.
        g.revenue += t.price;
    }
    // Equal revenues keep their first-seen order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.revenue > b.revenue; });
    ReportTable report;
    report.columns = {"Test", "Times done", "Revenue"};
    report.moneyColumns = {2};
    for (const Group& g : groups)
        report.rows.push_back({Value(g.name), integer(g.count), Value(g.revenue)});
    return report;
}

ReportTable doctorCommissions(const RecordStore& store) {
    struct Row {
        std::string name;
        int64_t referrals = 0;
        double billed = 0, rate = 0, commission = 0;
    };
    const Date today = store.today();
    const OrderReckoner reckoner(store);
    std::vector<Row> rows;
    for (const RecordPtr& doctor : store.recordsOf("doctors")) {
        // The row is made before any order is looked at, so a doctor without referrals this month
        // is still listed, with zeros.
        Row row{textOf(*doctor, "name")};
        for (const RecordPtr& order : store.recordsWhere("orders", "doctor", doctor->id)) {
            if (!isSameMonth(dateOf(*order, "date"), today)) continue;
            row.referrals += 1;
            row.billed += reckoner.figures(*order).net;
        }
        row.rate = numberOf(*doctor, "commission");
        // The rate is a percentage: 8000 billed at 10 gives 800.
        row.commission = row.billed * row.rate / 100;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.commission > b.commission; });
    ReportTable report;
    report.columns = {"Doctor", "Referrals", "Billed", "Rate %", "Commission"};
    report.moneyColumns = {2, 4};
    int64_t referrals = 0;
    double billed = 0, commission = 0;
    for (const Row& r : rows) {
        report.rows.push_back({Value(r.name), Value(r.referrals), Value(r.billed), Value(r.rate),
                               Value(r.commission)});
        referrals += r.referrals;
        billed += r.billed;
        commission += r.commission;
    }
    // Five cells to match the five columns; the rate is left blank because a sum of percentages
    // would mean nothing.
    report.totals = std::vector<Computed>{Value("Total"), Value(referrals), Value(billed),
                                          Value(""), Value(commission)};
    return report;
}

ReportTable unpaidBillsReport(const RecordStore& store) {
    ReportTable report;
    report.columns = {"Order", "Patient", "Date", "Total", "Paid", "Due"};
    report.moneyColumns = {3, 4, 5};
    double dueSum = 0;
    const OrderReckoner reckoner(store);
    for (const RecordPtr& order : store.recordsOf("orders")) {
        OrderFigures f = reckoner.figures(*order);
        // Skips settled orders before the patient is looked up. The negated test also drops a NaN,
        // which would otherwise spoil dueSum.
        if (!(f.due > 0)) continue;
        RecordPtr patient = store.getRecord("patients", textOf(*order, "patient"));
        report.rows.push_back({Value(textOf(*order, "number")),
                               patient ? Value(textOf(*patient, "name")) : Value(),
                               dateCell(dateOf(*order, "date")), Value(f.net),
                               Value(numberOf(*order, "paid")), Value(f.due)});
        dueSum += f.due;
    }
    // Only "Due" is totalled; the blanks keep the sum under its own column.
    report.totals = std::vector<Computed>{Value("Total"), Value(""), Value(""),
                                          Value(""),      Value(""), Value(dueSum)};
    return report;
}

// A chart's valueColumn must name a numeric column of its report: 3 is "Received" in
// dailyCollection and 2 is "Revenue" in revenueByTest.
std::vector<ReportDef> laboratoryReports() {
    return {
        // The money received on the last fortnight's days, and the tests that earn most.
        {"Daily collection", "Orders, billing and money received per day.", dailyCollection,
         ReportChart{
             .labelColumn = 0, .valueColumn = 3, .bars = ReportChart::Bars::Latest, .maxBars = 14}},
        {"Revenue by test", "How many times each test was done and what it earned.", revenueByTest,
         ReportChart{.labelColumn = 0,
                     .valueColumn = 2,
                     .bars = ReportChart::Bars::Largest,
                     .maxBars = 12}},
        {"Doctor commissions", "Referrals and commission owed per doctor, this month.",
         doctorCommissions},
        {"Unpaid bills", "Orders with money still due.", unpaidBillsReport},
    };
}

}  // namespace medora
