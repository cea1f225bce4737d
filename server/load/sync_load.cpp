// Load on the sync server: concurrent devices, one business each, pushing batches of items and
// pulling them back, against servers this program starts on 127.0.0.1 with a temporary
// database. Bounded in rounds and seconds. Prints items and requests per second, latency
// percentiles of every request sent (init included) and the servers' peak resident memory.
//
//   sync_load [--devices 50] [--rounds 40] [--seconds 60] [--items 150] [--bytes 1024] [--rate N]
//             [--postgres URL] [--processes 1] [--hostile N]
//
// With --postgres (a server's address, as scripts/with-postgres gives it) each run has a new
// database there, and --processes server processes share it, the devices spread over them.
// --hostile N holds N connections from another loopback address open through the run, half of
// them silent and half having sent part of a head, as a slow or hostile client would.
//
// Back to back, every device pushes and pulls without pause, which finds the most the server
// can take (latency is then mostly queueing: devices / throughput). With --rate N the devices
// together offer N items a second (pushed plus pulled), each starting its rounds on a fixed
// schedule; a round's latency counts from its scheduled start, so a server that falls behind
// is not flattered by the devices waiting for it. Without --rate both run, the paced one at
// 24,000 items a second.

#include <arpa/inet.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "sync/sync_crypto.h"
#include "sync/sync_messages.h"

namespace {

using namespace medora;
using Clock = std::chrono::steady_clock;

struct Options {
    int devices = 50;
    int rounds = 40;
    int seconds = 60;
    int items = 150;
    int bytes = 1024;
    int rate = 0;  // items a second offered by all devices together; 0: as fast as answered
    std::string postgres;
    int processes = 1;
    int hostile = 0;
};

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// The server built beside this program, or $MEDORA_SYNC_SERVER (to compare two builds).
const char* serverPath() {
    const char* given = std::getenv("MEDORA_SYNC_SERVER");
    return given && *given ? given : MEDORA_SYNC_SERVER_PATH;
}

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
};

ServerProcess startServer(const std::string& db, int threads) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string threadCount = std::to_string(threads);
        execl(serverPath(), serverPath(), "--db", db.c_str(), "--listen", "127.0.0.1:0", "--rate",
              "1000000", "--burst", "1000000", "--threads", threadCount.c_str(), "--per-address",
              "100000", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    size_t colon = line.rfind(':');
    ServerProcess server{pid, 0};
    if (line.rfind("Listening on", 0) == 0 && colon != std::string::npos)
        server.port = std::atoi(line.c_str() + colon + 1);
    return server;
}

long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct DeviceResult {
    std::vector<double> initMs;
    std::vector<double> pushMs;
    std::vector<double> pullMs;
    long pushed = 0;
    long pulled = 0;
    long failures = 0;
};

void runDevice(int index, const std::string& account, int port, const Options& o,
               Clock::time_point deadline, std::atomic<bool>& go, DeviceResult& result) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as libcurl does; else small requests wait on delayed ACKs
    client.set_read_timeout(60);
    SyncCredential credential{account, SyncCrypto::base64UrlNoFill(SyncCrypto::randomBytes(24)),
                              "diagnostic-medora"};
    // Paced, a round's first request counts from the round's scheduled start: a device that
    // is late because the server was slow to answer its last round is not flattered for it.
    std::optional<Clock::time_point> scheduledStart;
    auto post = [&](const char* endpoint, const std::string& body,
                    std::vector<double>* latencies) -> std::optional<Value> {
        auto start = scheduledStart.value_or(Clock::now());
        scheduledStart.reset();
        auto res = client.Post(endpoint, body, "application/json; charset=utf-8");
        if (latencies)
            latencies->push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!res || res->status != 200) {
            if (result.failures++ == 0) {
                std::cerr << endpoint << ": "
                          << (res ? std::to_string(res->status) + " " + res->body
                                  : httplib::to_string(res.error()))
                          << "\n";
            }
            return std::nullopt;
        }
        return readJson(res->body);
    };
    InitRequest init{SyncCrypto::base64(SyncCrypto::newSalt()),
                     SyncCrypto::base64(SyncCrypto::randomBytes(49)), false, KdfParams{}};
    post("/api/sync/init", writeInitRequest(credential, init), &result.initMs);
    // Sealed-looking blobs of the asked size: Base64 of random bytes.
    std::vector<std::string> blobs;
    for (int i = 0; i < o.items; ++i)
        blobs.push_back(SyncCrypto::base64(SyncCrypto::randomBytes(o.bytes * 3 / 4)));
    while (!go) std::this_thread::yield();

    int64_t cursor = 0;
    // Each round moves 2 x items; spread the devices' first rounds over one interval.
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(o.rate > 0 ? 2.0 * o.items * o.devices / o.rate : 0.0));
    Clock::time_point scheduled = Clock::now() + interval * index / o.devices;
    for (int round = 0; round < o.rounds && Clock::now() < deadline;
         ++round, scheduled += interval) {
        if (o.rate > 0) {
            std::this_thread::sleep_until(scheduled);
            scheduledStart = scheduled;
        }
        std::vector<PushItem> items;
        items.reserve(o.items);
        for (int i = 0; i < o.items; ++i) {
            // Ten rounds of fresh keys, then edits of the same keys (replaced versions pile up).
            int key = (round % 10) * o.items + i;
            items.push_back({SyncCrypto::hex(SyncCrypto::sha256(std::to_string(index) + "/" +
                                                                std::to_string(key))),
                             round + 1, false, blobs[static_cast<size_t>((i + round) % o.items)]});
        }
        std::optional<Value> pushed =
            post("/api/sync/push", writePushRequest(credential, items), &result.pushMs);
        if (!pushed) continue;
        result.pushed += static_cast<long>(readPushAnswer(*pushed).accepted.size());
        for (bool more = true; more;) {
            std::optional<Value> pulled =
                post("/api/sync/pull", writePullRequest(credential, cursor), &result.pullMs);
            if (!pulled) break;
            PullAnswer page = readPullAnswer(*pulled);
            result.pulled += static_cast<long>(page.items.size());
            cursor = page.seq.value_or(cursor);
            more = page.more;
        }
    }
}

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

}  // namespace

// Runs one statement on a PostgreSQL server; false (and says why) when it fails.
bool postgresExec(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::cerr << sql << ": " << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    return ok;
}

// Connections that hold a place on the server and never finish a request.
std::vector<int> openHostile(int count, int port) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{}, to{};
        from.sin_family = to.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd);
            continue;
        }
        if (i % 2) {
            const char part[] = "POST /api/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-";
            [[maybe_unused]] ssize_t n = send(fd, part, sizeof part - 1, MSG_NOSIGNAL);
        }
        fds.push_back(fd);
    }
    return fds;
}

// One run against fresh servers and a fresh database; false when a request failed.
bool runPhase(const Options& o) {
    static int runs = 0;
    std::string dir =
        (std::filesystem::temp_directory_path() / ("sync-load-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    std::string db = dir + "/load.db";
    std::string dbName;
    if (!o.postgres.empty()) {
        dbName = "sync_load_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
        if (!postgresExec(o.postgres, "CREATE DATABASE " + dbName)) return false;
        db = o.postgres.substr(0, o.postgres.rfind('/') + 1) + dbName;
        run(std::string(serverPath()) + " --db " + db + " migrate >/dev/null");
    }

    std::vector<std::string> accounts;
    for (int d = 0; d < o.devices; ++d) {
        accounts.push_back(lastLine(run(std::string(serverPath()) + " --db " + db +
                                        " account add business" + std::to_string(d))));
    }
    // Two cores serve every process: the workers are shared out between them.
    const int threads = std::max(8, 64 / o.processes);
    std::vector<ServerProcess> servers;
    for (int p = 0; p < o.processes; ++p) {
        servers.push_back(startServer(db, threads));
        if (servers.back().port == 0) {
            std::cerr << "the server did not start\n";
            return false;
        }
    }
    std::vector<int> hostile = openHostile(o.hostile, servers[0].port);

    std::atomic<bool> go{false};
    std::vector<DeviceResult> results(static_cast<size_t>(o.devices));
    std::vector<std::thread> devices;
    auto deadline = Clock::now() + std::chrono::seconds(o.seconds);
    for (int d = 0; d < o.devices; ++d) {
        devices.emplace_back(runDevice, d, accounts[static_cast<size_t>(d)],
                             servers[static_cast<size_t>(d % o.processes)].port, std::cref(o),
                             deadline, std::ref(go), std::ref(results[static_cast<size_t>(d)]));
    }
    long idleKb = 0;
    for (const ServerProcess& server : servers)
        idleKb = std::max(idleKb, peakResidentKb(server.pid));
    auto start = Clock::now();
    go = true;
    for (auto& t : devices) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long peakKb = 0;
    for (const ServerProcess& server : servers) {
        peakKb = std::max(peakKb, peakResidentKb(server.pid));
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    for (int fd : hostile) close(fd);
    uintmax_t dbBytes = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) dbBytes += f.file_size();
    std::filesystem::remove_all(dir);
    if (!dbName.empty()) postgresExec(o.postgres, "DROP DATABASE " + dbName + " WITH (FORCE)");

    std::vector<double> latencies, inits, pushes, pulls;
    long pushed = 0, pulled = 0, failures = 0;
    for (DeviceResult& r : results) {
        inits.insert(inits.end(), r.initMs.begin(), r.initMs.end());
        pushes.insert(pushes.end(), r.pushMs.begin(), r.pushMs.end());
        pulls.insert(pulls.end(), r.pullMs.begin(), r.pullMs.end());
        pushed += r.pushed;
        pulled += r.pulled;
        failures += r.failures;
    }
    latencies = pushes;
    latencies.insert(latencies.end(), pulls.begin(), pulls.end());
    latencies.insert(latencies.end(), inits.begin(), inits.end());
    size_t requests = latencies.size();
    double p50 = percentile(latencies, 0.50), p99 = percentile(latencies, 0.99);
    std::printf(
        "%s, %d server process%s, %d devices (one business each), batches of %d items "
        "of %d bytes, %zu held connections, %.1f s\n",
        o.postgres.empty() ? "SQLite" : "PostgreSQL", o.processes, o.processes == 1 ? "" : "es",
        o.devices, o.items, o.bytes, hostile.size(), seconds);
    std::printf("items pushed %ld, pulled %ld, failed requests %ld\n", pushed, pulled, failures);
    std::printf("items per second (pushed + pulled)  %10.0f   bound >= 20000\n",
                (pushed + pulled) / seconds);
    std::printf("requests per second                 %10.0f\n", requests / seconds);
    std::printf("latency p50 / p99 (every request)   %7.1f ms / %.1f ms   bound p99 < 250 ms\n",
                p50, p99);
    std::printf("  init p50 / p99 / max              %7.1f ms / %.1f ms / %.1f ms\n",
                percentile(inits, 0.5), percentile(inits, 0.99), percentile(inits, 1.0));
    std::printf("  push p50 / p99 / max              %7.1f ms / %.1f ms / %.1f ms\n",
                percentile(pushes, 0.5), percentile(pushes, 0.99), percentile(pushes, 1.0));
    std::printf("  pull p50 / p99 / max              %7.1f ms / %.1f ms / %.1f ms\n",
                percentile(pulls, 0.5), percentile(pulls, 0.99), percentile(pulls, 1.0));
    std::printf("server peak memory (VmHWM, largest) %10.1f MB (idle %.1f MB)   bound < 200 MB\n",
                peakKb / 1024.0, idleKb / 1024.0);
    if (dbName.empty())
        std::printf("database size after the run         %10.1f MB\n", dbBytes / 1048576.0);
    return failures == 0;
}

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--postgres") {
            o.postgres = argv[i + 1];
            continue;
        }
        int v = std::atoi(argv[i + 1]);
        if (v <= 0) {
            std::cerr << "usage: sync_load [--devices N] [--rounds N] [--seconds N] [--items N] "
                         "[--bytes N] [--rate N] [--postgres URL] [--processes N] [--hostile N]\n";
            return 2;
        }
        if (a == "--devices")
            o.devices = v;
        else if (a == "--rounds")
            o.rounds = v;
        else if (a == "--seconds")
            o.seconds = v;
        else if (a == "--items")
            o.items = v;
        else if (a == "--bytes")
            o.bytes = v;
        else if (a == "--rate")
            o.rate = v;
        else if (a == "--processes")
            o.processes = v;
        else if (a == "--hostile")
            o.hostile = v;
    }
    if (o.rate > 0) return runPhase(o) ? 0 : 1;
    // By default twice: back to back for the most the server takes, then at a steady 24,000
    // items a second (above the 20,000 bound) for the latency at that load.
    std::printf("== back to back\n");
    bool ok = runPhase(o);
    o.rate = 24000;
    std::printf("\n== paced at %d items a second\n", o.rate);
    ok = runPhase(o) && ok;
    return ok ? 0 : 1;
}
