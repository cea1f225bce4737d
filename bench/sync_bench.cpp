// The first sync of the generated 30,000-order store to an empty local medora-sync-server, then
// a second device joining it, each with the client's time split into key derivation, digesting,
// sealing (sealing, opening, blinding) and network. Bound: each under 30 s, derivation included.
//
//   sync_bench [WORK_DIR]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench_apps.h"
#include "lab/lab_definition.h"
#include "memory_secure_store.h"
#include "platform/curl/curl_http_client.h"
#include "sync/client/sync_controller.h"
#include "sync/client/sync_engine.h"
#include "sync_server_process.h"

namespace fs = std::filesystem;
using namespace medora;

namespace {

constexpr double kBoundSeconds = 30;

struct Device {
    explicit Device(const std::string& folder, const std::string& url, const std::string& account)
        : app(bench::folderApp(laboratoryDefinition(), clock, scheduler, folder)) {
        app->loadAll();
        file = std::make_unique<DataFolderStateFile>(
            dynamic_cast<JsonFolderBackend&>(app->backend()).folder());
        engine = std::make_unique<SyncEngine>(SyncEngineSetup{
            app->definition().id, *file, secrets, http, url,
            [this] { return clock.nowMicros() / 1000; }, SyncClient::kDefaultLimit, account});
        sync = std::make_unique<SyncController>(*app, *engine);
    }

    // Turning on and the first run, as the user's "Turn on" does.
    bool turnOn(const char* label) {
        auto start = std::chrono::steady_clock::now();
        std::optional<std::string> error;
        SyncOutcome outcome;
        // The turn-on exchange alone, to tell the derivation from the run.
        SyncCredential credential = engine->credential();
        TurnedOn on = turnOnExchange(engine->client(), credential, "benchmark password", false);
        double exchange = seconds(start);
        engine->completeEnable(on);
        sync->syncNow({}, [&](const SyncOutcome& o) { outcome = o; });
        double total = seconds(start);
        if (outcome.error) {
            std::cerr << label << ": " << *outcome.error << "\n";
            return false;
        }
        const SyncTiming& t = outcome.timing;
        double other = total - exchange - t.digestSeconds - t.sealSeconds - t.networkSeconds;
        std::printf(
            "%-22s %7.2f s total: turn-on %.2f (key derivation), digesting %.2f, sealing %.2f, "
            "network %.2f, applying and the rest %.2f; %zu pushed, %zu applied  [%s]\n",
            label, total, exchange, t.digestSeconds, t.sealSeconds, t.networkSeconds, other,
            outcome.pushed, outcome.applied, total < kBoundSeconds ? "within 30 s" : "OVER 30 s");
        return total < kBoundSeconds;
    }

    static double seconds(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }

    SystemClock clock;
    InlineScheduler scheduler;
    std::unique_ptr<AppController> app;
    testing::MemorySecureStore secrets;
    CurlHttpClient http;
    std::unique_ptr<DataFolderStateFile> file;
    std::unique_ptr<SyncEngine> engine;
    std::unique_ptr<SyncController> sync;
};

}  // namespace

int main(int argc, char** argv) {
    fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "medora-sync-bench";
    fs::remove_all(work);
    fs::create_directories(work);
    std::string first = (work / "first").string(), second = (work / "second").string();
    std::string generate = std::string(MEDORA_CLI_PATH) + " --data-dir " + first +
                           " generate --orders 30000 >/dev/null";
    if (std::system(generate.c_str()) != 0) {
        std::cerr << "generate failed\n";
        return 1;
    }
    testing::ServerProcess server((work / "sync.db").string());
    std::string account = server.addAccount("bench");
    // The default per-account rate (50 a second, bursts of 500) would stop a first sync of this
    // size part-way; the benchmark measures the client, so the service may go as fast as it can.
    server.start(0, {"--rate", "100000", "--burst", "100000"});

    Device a(first, server.url(), account);
    size_t records = 0;
    for (const TableDef& table : a.app->definition().tables)
        records += a.app->store().countOf(table.key);
    std::printf("store: %zu records in %zu tables\n", records, a.app->definition().tables.size());
    bool ok = a.turnOn("first device, new copy");
    Device b(second, server.url(), account);
    ok = b.turnOn("second device joins") && ok;
    server.stop();
    fs::remove_all(work);
    return ok ? 0 : 1;
}
