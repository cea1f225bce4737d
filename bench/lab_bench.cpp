// The laboratory at scale: the dashboard and the four reports over 30,000 generated orders,
// against one linear pass that reads every order and item once; and the orders list's search,
// which formats every field of every order on each keystroke.
//
// Usage: lab_bench [ORDERS]   (default 30000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/formatting.h"
#include "core/record_rows.h"
#include "lab/lab_definition.h"
#include "lab/store_generator.h"
#include "platform/clock.h"
#include "storage/record_store.h"

using namespace medora;

namespace {

double sink = 0;

// The fastest of `runs` runs in milliseconds (the machine is shared: the minimum is the figure
// least disturbed by other work); `before` runs untimed ahead of each.
double bestMs(int runs, const std::function<void()>& work, const std::function<void()>& before = {}) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        auto t0 = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return *std::min_element(ms.begin(), ms.end());
}

// The least any dashboard or report must do: read each order's fields once and, per item, its
// test's price once.
void linearPass(const RecordStore& store) {
    double sum = 0;
    for (const RecordPtr& order : store.recordsOf("orders")) {
        sum += static_cast<double>(textOf(*order, "date").size() + textOf(*order, "status").size() +
                                   textOf(*order, "patient").size() + textOf(*order, "doctor").size());
        sum += numberOf(*order, "discount") + numberOf(*order, "paid");
    }
    for (const RecordPtr& item : store.recordsOf("items")) {
        RecordPtr test = store.getRecord("tests", textOf(*item, "test"));
        sum += test ? numberOf(*test, "price") : 0;
        sum += static_cast<double>(textOf(*item, "order").size() + textOf(*item, "result").size());
    }
    sink += sum;
}

void dashboard(const AppDefinition& def, const RecordStore& store) {
    MoneyFormat money = moneyFormatOf(def, store);
    for (const DashboardTile& tile : def.tiles) sink += static_cast<double>(tile.compute(store, money).size());
    for (const DashboardList& list : def.lists) {
        std::vector<RecordPtr> records = list.query(store);
        for (size_t i = 0; i < records.size() && i < 8; ++i)
            sink += static_cast<double>(recordRow(def, store, *records[i]).summary.size());
    }
}

void reports(const AppDefinition& def, const RecordStore& store) {
    for (const ReportDef& report : def.reports) sink += static_cast<double>(report.build(store).rows.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int orders = argc > 1 ? std::atoi(argv[1]) : 30000;
    ManualClock clock;
    clock.setToday({2025, 3, 7});
    RecordStore store(clock);
    const AppDefinition def = laboratoryDefinition();
    auto t0 = std::chrono::steady_clock::now();
    generateLabStore(store, orders, 1);
    double generateMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("store: %zu orders, %zu items, %zu patients, %zu tests, %zu doctors (generated in %.0f ms)\n",
                store.countOf("orders"), store.countOf("items"), store.countOf("patients"),
                store.countOf("tests"), store.countOf("doctors"), generateMs);

    // A save drops the lookup indexes; the first screen after it builds them again.
    auto dropIndexes = [&] {
        for (const char* table : {"orders", "items"}) store.putRecord(store.recordsOf(table).front());
    };
    const int runs = 9;
    double linear = bestMs(runs, [&] { linearPass(store); });
    double dashWarm = bestMs(runs, [&] { dashboard(def, store); });
    double reportsWarm = bestMs(runs, [&] { reports(def, store); });
    double bothWarm = bestMs(runs, [&] { dashboard(def, store); reports(def, store); });
    double bothCold = bestMs(runs, [&] { dashboard(def, store); reports(def, store); }, dropIndexes);

    std::printf("\nlinear pass (every order and item read once)   %8.2f ms\n", linear);
    std::printf("dashboard (4 tiles, 2 lists)                    %8.2f ms  %5.2fx\n", dashWarm, dashWarm / linear);
    std::printf("four reports                                    %8.2f ms  %5.2fx\n", reportsWarm, reportsWarm / linear);
    std::printf("dashboard + reports                             %8.2f ms  %5.2fx  (bound 10x)\n", bothWarm,
                bothWarm / linear);
    std::printf("dashboard + reports, indexes rebuilt after save %8.2f ms  %5.2fx\n", bothCold, bothCold / linear);

    // Typing two letters into the orders list's search box: each keystroke filters all orders.
    const TableDef& ordersTable = def.tableByKey("orders");
    std::printf("\norders list search over %zu orders, per keystroke:\n", store.countOf("orders"));
    double worst = 0;
    for (const char* text : {"r", "ra", "z", "zq"}) {
        size_t rows = 0;
        double ms = bestMs(runs, [&] { rows = listRecords(def, store, ordersTable, text, "").size(); });
        worst = std::max(worst, ms);
        std::printf("  \"%s\"%*s %8.2f ms  (%zu rows)\n", text, static_cast<int>(4 - std::string(text).size()), "",
                    ms, rows);
    }
    std::printf("  slowest keystroke %.2f ms (aim under 30 ms)\n", worst);
    return sink == 42 ? 1 : 0;
}
