// Real crashes and a real full disk: the data files must survive both.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "app/app_controller.h"
#include "base/json.h"
#include "platform/inline_scheduler.h"
#include "platform/system_clock.h"
#include "test_support.h"

namespace medora {
namespace {

struct Progress {
    uint32_t phase;       // 0: a save starts, 1: it finished
    uint32_t records;     // records the save writes
    uint64_t lastSaveNs;  // how long the previous save took
};

uint64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Appends records with a sizeable note and saves after each, telling the parent when each save
// starts and ends. Never returns.
[[noreturn]] void saveForever(const std::string& folder, int progressFd) {
    SystemClock clock;  // ids must differ from those of earlier runs
    InlineScheduler scheduler;
    auto appOwner = testing::makeApp(testing::testDefinition(), clock, scheduler, folder);
    AppController& app = *appOwner;
    app.loadAll();
    const TableDef& people = app.definition().tableByKey("people");
    uint64_t lastSaveNs = 0;
    for (;;) {
        auto r = app.newRecord(people);
        r->values.set("name", "Person " + std::to_string(app.store().countOf("people")));
        r->values.set("note", std::string(4096, 'n'));
        Progress p{0, static_cast<uint32_t>(app.store().countOf("people") + 1), lastSaveNs};
        if (write(progressFd, &p, sizeof p) != sizeof p) _exit(4);
        uint64_t start = nowNs();
        app.putRecords({r});
        if (!app.lastSaveSucceeded()) _exit(3);
        lastSaveNs = nowNs() - start;
        p.phase = 1;
        if (write(progressFd, &p, sizeof p) != sizeof p) _exit(4);
    }
}

size_t peopleOnDisk(const testing::TempDir& dir) {
    auto parsed = readJson(dir.read("people.json.json"));
    if (!parsed || !parsed->isList()) return SIZE_MAX;
    // Every record must be whole and in order.
    const ValueList& list = parsed->asList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].asMap().get("name").asText() != "Person " + std::to_string(i)) return SIZE_MAX;
    return list.size();
}

TEST(Durability, KilledWhileSavingLeavesOldOrNewFile) {
    testing::TempDir dir;
    std::mt19937 random(20261216);
    size_t lastKnown = 0;
    int interruptedWrites = 0, renamedUnreported = 0;
    // At least 40 rounds, and more until enough kills have landed inside a write: on a busy
    // machine the timed kill misses more often, and the test must not prove less for it.
    auto landed = [&] { return interruptedWrites + renamedUnreported; };
    for (int round = 0; round < 40 || (landed() <= 5 && round < 400); ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            saveForever(dir.path(), fds[1]);
        }
        close(fds[1]);
        // Let the child finish a few saves, then kill it at a random moment of the next one,
        // timed by how long its saves take on this machine.
        int saves = 1 + static_cast<int>(random() % 4);
        uint32_t done = 0;
        Progress p{};
        for (int finished = 0; finished < saves;) {
            ASSERT_EQ(read(fds[0], &p, sizeof p), (ssize_t)sizeof p);
            if (p.phase == 1) {
                ++finished;
                done = p.records;
            }
        }
        ASSERT_EQ(read(fds[0], &p, sizeof p), (ssize_t)sizeof p);  // the next save starts
        uint64_t window = std::max<uint64_t>(p.lastSaveNs + p.lastSaveNs / 5, 1000);
        uint64_t killAt = nowNs() + random() % window;
        while (nowNs() < killAt) {
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A save may have finished after our last read: drain what the pipe holds.
        while (read(fds[0], &p, sizeof p) == (ssize_t)sizeof p)
            if (p.phase == 1) done = p.records;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own with " << status;

        size_t onDisk = peopleOnDisk(dir);
        ASSERT_NE(onDisk, SIZE_MAX) << "round " << round << ": damaged file";
        EXPECT_TRUE(onDisk == done || onDisk == done + 1)
            << "round " << round << ": " << onDisk << " on disk, last finished save held " << done;
        EXPECT_GE(onDisk, lastKnown);
        lastKnown = onDisk;
        bool temporaryLeft = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            temporaryLeft |=
                entry.path().filename().string().rfind("people.json.json.tmp-", 0) == 0;
        if (temporaryLeft) ++interruptedWrites;
        if (onDisk == done + 1) ++renamedUnreported;

        ManualClock clock;
        testing::ManualScheduler scheduler(clock);
        auto reloadOwner =
            testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
        AppController& reload = *reloadOwner;
        reload.loadAll();
        ASSERT_EQ(reload.store().countOf("people"), onDisk);
    }
    // Most kills should land inside a write; otherwise this test proves little.
    RecordProperty("interrupted_writes", interruptedWrites);
    RecordProperty("renamed_before_report", renamedUnreported);
    EXPECT_GT(landed(), 5);
}

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(Durability, FullDiskKeepsOldFileReportsAndRetries) {
    testing::TempDir dir;
    ManualClock clock;
    testing::ManualScheduler scheduler(clock);
    auto appOwner = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
    AppController& app = *appOwner;
    std::vector<SaveFailure> failures;
    app.addSaveFailureListener([&](const SaveFailure& f) { failures.push_back(f); });
    const TableDef& people = app.definition().tableByKey("people");
    app.saveRecord(*app.newRecord(people), {{"name", "Before"}});
    const std::string before = dir.read("people.json.json");
    {
        FileSizeLimit limit(64 * 1024);
        app.saveRecord(*app.newRecord(people),
                       {{"name", "Big"}, {"note", std::string(200000, 'x')}});
        app.saveSettings({{"business", "City Lab"}});  // small: still fits; people retried
    }
    ASSERT_EQ(failures.size(), 2u);
    for (const SaveFailure& f : failures) EXPECT_EQ(f.names, std::vector<std::string>{"people"});
    EXPECT_NE(dir.read("settings.json.json").find("City Lab"), std::string::npos);
    EXPECT_EQ(failures[0].message, "Your last changes are not on disk yet.");
    EXPECT_EQ(dir.read("people.json.json"), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
    EXPECT_EQ(app.store().countOf("people"), 2u);  // kept in memory

    // Space is back: the next save writes what was left over.
    app.saveSettings({{"business", "City Lab 2"}});
    EXPECT_EQ(failures.size(), 2u);
    auto reloadOwner = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
    AppController& reload = *reloadOwner;
    reload.loadAll();
    EXPECT_EQ(reload.store().countOf("people"), 2u);
    EXPECT_EQ(reload.store().settings().get("business").asText(), "City Lab 2");
}

}  // namespace
}  // namespace medora
