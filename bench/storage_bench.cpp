// Start-up load, save and indexed lookups over a large data folder, each against a reference
// measured in the same run. Usage: storage_bench DATA_DIR [PYTHON]
// DATA_DIR holds a store as `medora-cli generate` writes it; PYTHON defaults to python3.

#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "base/json.h"
#include "bench_apps.h"
#include "one_cpu.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/scheduler.h"
#include "store/data_folder.h"

using namespace medora;
namespace fs = std::filesystem;

namespace {

// CPU time of this process: the machine may be busy with other work while we measure, and
// the references are measured the same way.
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

template <typename F>
double bestSeconds(int runs, F&& f) {
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        double start = cpuSeconds();
        f();
        best = std::min(best, cpuSeconds() - start);
    }
    return best;
}

// The tables present in the folder, as a definition the controller can load.
AppDefinition folderDefinition(const std::string& dir) {
    AppDefinition def;
    def.id = "diagnostic-medora";
    def.name = "Medora";
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        const std::string suffix = ".json.json";
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string key = name.substr(0, name.size() - suffix.size());
        if (key == "settings" || key == "counters" || key == "sync-state") continue;
        TableDef t;
        t.key = key;
        t.pluralLabel = t.singularLabel = key;
        t.fields = {FieldDef{.key = "name", .label = "Name"}};
        def.tables.push_back(std::move(t));
    }
    std::sort(def.tables.begin(), def.tables.end(), [](auto& a, auto& b) { return a.key < b.key; });
    return def;
}

double pythonSeconds(const std::string& python, const std::string& script,
                     const std::string& args) {
    std::string cmd = python + " " + script + " " + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[128] = {0};
    std::string out;
    while (fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) return -1;
    return std::atof(out.c_str());
}

// VmRSS of this process.
double residentBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(status);
    return kib * 1024;
}

void ratio(const char* what, double ours, double reference, const char* bound) {
    std::printf("%-58s ours %8.2f ms  reference %8.2f ms  ratio %6.2fx  (%s)\n", what, ours * 1e3,
                reference * 1e3, reference / ours, bound);
}

}  // namespace

int main(int argc, char** argv) {
    stayOnOneCpu();
    if (argc < 2) {
        std::cerr << "usage: storage_bench DATA_DIR [PYTHON]\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::string python = argc > 2 ? argv[2] : "python3";
    const std::string script = (fs::path(argv[0]).parent_path() / "storage_bench.py").string();
    const std::string pyScript =
        fs::exists(script) ? script : std::string(MEDORA_BENCH_DIR) + "/storage_bench.py";

    SystemClock clock;
    InlineScheduler scheduler;
    size_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") bytes += e.file_size();
    prepareHeapForBulkLoad(bytes);
    auto appOwner = bench::folderApp(folderDefinition(dir), clock, scheduler, dir);
    AppController& app = *appOwner;
    app.loadAll();
    releaseFreedHeap();
    std::printf("data folder: %s (%.1f MB in %zu tables)\n", dir.c_str(), bytes / 1e6,
                app.definition().tables.size());
    const double resident = residentBytes();
    std::printf("%-58s %8.1f MB  files %8.1f MB  ratio %6.2fx  (bound < 4x: %s)\n",
                "resident memory after load (whole process)", resident / 1e6, bytes / 1e6,
                resident / double(bytes), resident < 4.0 * double(bytes) ? "ok" : "MISSED");

    // 1. Start-up load: a fresh controller each time, as at start-up; tearing the stores down
    // afterwards is not part of it (the Python reference also keeps what it loaded), so every
    // load takes memory the process never touched. On virtual machines that memory's first
    // touch can cost more than the load's own work, so the same is measured again with each
    // load into the memory the one before freed: the program's own speed.
    std::vector<std::unique_ptr<AppController>> loadedApps;
    auto loadOnce = [&] {
        // As the programs do before their load.
        prepareHeapForBulkLoad(bytes);
        auto fresh = bench::folderApp(folderDefinition(dir), clock, scheduler, dir);
        fresh->loadAll();
        loadedApps.push_back(std::move(fresh));
    };
    double load = bestSeconds(5, loadOnce);
    loadedApps.clear();
    double loadReused = 1e100;
    for (int i = 0; i < 5; ++i) {
        loadedApps.clear();
        double start = cpuSeconds();
        loadOnce();
        loadReused = std::min(loadReused, cpuSeconds() - start);
    }
    loadedApps.clear();
    std::vector<std::string> files;
    for (const auto& t : app.definition().tables)
        files.push_back(joinPath(dir, t.key + ".json.json"));
    files.push_back(joinPath(dir, "settings.json.json"));
    files.push_back(joinPath(dir, "counters.json.json"));
    // One parser for every run, as simdjson advises: its buffers are then in place, which makes
    // this the strictest reference.
    simdjson::dom::parser parser;
    double parseOnly = bestSeconds(5, [&] {
        for (const auto& f : files) {
            ReadResult r = bench::benchFiles().readFile(f, DataFolder::kMaxFileBytes);
            if (r.status != ReadStatus::Ok) continue;
            simdjson::dom::element root;
            if (parser.parse(r.bytes.data(), r.bytes.size(), false).get(root)) std::abort();
        }
    });
    std::string fileArgs;
    for (const auto& f : files) fileArgs += " '" + f + "'";
    double pyLoad = pythonSeconds(python, pyScript, "load" + fileArgs);
    size_t orders = app.store().countOf("orders"), items = app.store().countOf("items");
    std::printf("loaded %zu orders, %zu items\n\n", orders, items);
    if (pyLoad > 0) {
        ratio("loadAll vs Python json.load (bound: >= 8x)", load, pyLoad,
              pyLoad / load >= 8 ? "ok" : "MISSED");
        double pyReused = pythonSeconds(python, pyScript, "load-reused" + fileArgs);
        if (pyReused > 0)
            ratio("the same, each load into memory used before", loadReused, pyReused, "no bound");
    }
    std::printf("%-58s ours %8.2f ms  parse only %6.2f ms  ratio %6.2fx  (aim <= 3x)\n",
                "loadAll vs simdjson parsing alone", load * 1e3, parseOnly * 1e3, load / parseOnly);

    // 2. Saving the changed orders table: encode + durable write.
    auto first = app.store().recordsOf("orders");
    if (!first.empty()) {
        double save = bestSeconds(5, [&] { app.putRecords({first.front()}); });
        double pySave = pythonSeconds(python, pyScript,
                                      "save '" + joinPath(dir, "orders.json.json") + "' '" +
                                          joinPath(dir, "bench-py-orders.tmp") + "'");
        fs::remove(joinPath(dir, "bench-py-orders.tmp"));
        if (pySave > 0)
            ratio("saveDirty(orders) vs Python json.dumps+write+fsync (>= 4x)", save, pySave,
                  pySave / save >= 4 ? "ok" : "MISSED");
    }

    // 3. Items of every order through the index vs one linear pass over all items. Both sides
    // get their inputs (the order ids, the item list) before the clock starts.
    // A store of our own whose items table no snapshot shares, so a put changes it in place.
    RecordStore store = app.store();
    std::vector<std::string> orderIds;
    for (const RecordPtr& order : store.recordsOf("orders")) orderIds.push_back(order->id);
    const std::vector<RecordPtr> allItems = store.recordsOf("items").toVector();
    store.putRecord(allItems.front());
    size_t found = 0;
    double perOrder = bestSeconds(5, [&] {
        store.putRecord(allItems.front());  // drops the index: its build is measured too
        found = 0;
        for (const std::string& id : orderIds)
            found += store.recordsWhere("items", "order", id).size();
    });
    // The reference reads every item's order once and hands out the same records the lookups do.
    size_t linearFound = 0;
    double linear = bestSeconds(5, [&] {
        std::vector<RecordPtr> out;
        for (const RecordPtr& item : allItems)
            if (item->values.get("order").isText()) out.push_back(item);
        linearFound = out.size();
    });
    std::printf("%-58s ours %8.2f ms  one pass %8.2f ms  ratio %6.2fx  (bound <= 2x: %s)\n",
                "recordsWhere(items, order) for every order", perOrder * 1e3, linear * 1e3,
                perOrder / linear, perOrder / linear <= 2 ? "ok" : "MISSED");
    if (found != linearFound) std::printf("(matched %zu of %zu items)\n", found, linearFound);
    return 0;
}
