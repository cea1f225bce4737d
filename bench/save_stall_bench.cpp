// Saving on the desktop, on a large store: the window's thread hands each change to the writer
// thread and goes on. Edits one order at a time through the controller, as the window does,
// over the desktop's own storage; for each, the time the calling thread is held (the stall a
// person would feel; bound: under 16 ms) and the time until the writer has the change on disk
// (encode + durable write of the changed tables).
// Usage: save_stall_bench DATA_DIR   (the folder is copied first; the original is not touched)

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "bench_apps.h"
#include "lab/lab_definition.h"
#include "platform/memory.h"
#include "store/record.h"
#include "ui/root/desktop_backend.h"

using namespace medora;
namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

double millisSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_stall_bench DATA_DIR\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / "medora-save-stall-bench";
    fs::remove_all(work);
    fs::create_directories(work);
    size_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(argv[1])) {
        if (entry.path().extension() != ".json") continue;
        fs::copy_file(entry.path(), work / entry.path().filename());
        bytes += entry.file_size();
    }

    AppDefinition def = laboratoryDefinition();
    std::vector<std::string> tables;
    for (const TableDef& table : def.tables) tables.push_back(table.key);
    SystemClock clock;
    InlineScheduler scheduler;
    auto desktop = std::make_unique<ui::DesktopBackend>(
        std::make_unique<JsonFolderBackend>(bench::benchFiles(), def.id, work.string()));
    ui::DesktopBackend& writer = *desktop;
    prepareHeapForBulkLoad(bytes);
    writer.preload(RecordStore(clock), tables);
    releaseFreedHeap();
    AppController app(std::move(def), clock, scheduler, std::move(desktop));
    app.loadAll();
    std::vector<RecordPtr> orders = app.store().recordsOf("orders").toVector();
    std::printf("store: %zu orders, %.1f MB of files\n", orders.size(), bytes / 1e6);

    std::vector<double> stalls, writes;
    for (size_t i = 0; i < 21 && i < orders.size(); ++i) {
        auto edited = editableCopy(*orders[i * (orders.size() / 21)]);
        edited->values.set("paid", Value(numberOf(*edited, "paid") + 1));
        const auto start = Steady::now();
        app.change([&](RecordStore& s) { s.putRecord(edited); });
        stalls.push_back(millisSince(start));
        writer.flush();
        writes.push_back(millisSince(start));
        QCoreApplication::processEvents();
    }
    const double longest = *std::max_element(stalls.begin(), stalls.end());
    std::printf(
        "window thread held by one order's save: median %6.2f ms, longest %6.2f ms  "
        "(bound under 16 ms: %s)\n",
        median(stalls), longest, longest < 16 ? "ok" : "MISSED");
    std::printf("until the change is on disk (encode + durable write): median %6.2f ms\n",
                median(writes));
    fs::remove_all(work);
    return 0;
}
