// Real crashes and a real full disk: the data files must survive both.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "core/app_controller.h"
#include "core/json.h"
#include "test_support.h"

namespace medora {
namespace {

// Appends records with a sizeable note and saves after each, telling the parent through the
// pipe how many records the last finished save holds. Never returns.
[[noreturn]] void saveForever(const std::string& folder, int progressFd) {
    SystemClock clock;  // ids must differ from those of earlier runs
    InlineScheduler scheduler;
    AppController app(testing::testDefinition(), clock, scheduler, folder);
    app.loadAll();
    const TableDef& people = app.definition().tableByKey("people");
    for (;;) {
        auto r = app.newRecord(people);
        r->values.set("name", "Person " + std::to_string(app.store().countOf("people")));
        r->values.set("note", std::string(4096, 'n'));
        app.store().putRecord(r);
        if (!app.saveDirty()) _exit(3);
        uint32_t n = static_cast<uint32_t>(app.store().countOf("people"));
        if (write(progressFd, &n, sizeof n) != sizeof n) _exit(4);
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
    for (int round = 0; round < 40; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            saveForever(dir.path(), fds[1]);
        }
        close(fds[1]);
        // Let the child finish a few saves, then kill it somewhere inside the next one.
        int saves = 1 + static_cast<int>(random() % 4);
        uint32_t done = 0;
        for (int i = 0; i < saves; ++i) ASSERT_EQ(read(fds[0], &done, sizeof done), (ssize_t)sizeof done);
        for (volatile uint32_t spin = random() % 2000000; spin > 0;) spin = spin - 1;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Saves that finished after our last read are allowed too: drain what the pipe holds.
        uint32_t more;
        while (read(fds[0], &more, sizeof more) == (ssize_t)sizeof more) done = more;
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own with " << status;

        size_t onDisk = peopleOnDisk(dir);
        ASSERT_NE(onDisk, SIZE_MAX) << "round " << round << ": damaged file";
        EXPECT_TRUE(onDisk == done || onDisk == done + 1)
            << "round " << round << ": " << onDisk << " on disk, last finished save held " << done;
        EXPECT_GE(onDisk, lastKnown);
        lastKnown = onDisk;
        if (dir.exists("people.json.json.tmp")) ++interruptedWrites;
        if (onDisk == done + 1) ++renamedUnreported;

        ManualClock clock;
        testing::ManualScheduler scheduler(clock);
        AppController reload(testing::testDefinition(), clock, scheduler, dir.path());
        reload.loadAll();
        ASSERT_EQ(reload.store().countOf("people"), onDisk);
    }
    // Most kills should land inside a write; otherwise this test proves little.
    RecordProperty("interrupted_writes", interruptedWrites);
    RecordProperty("renamed_before_report", renamedUnreported);
    EXPECT_GT(interruptedWrites + renamedUnreported, 5);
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
    AppController app(testing::testDefinition(), clock, scheduler, dir.path());
    std::vector<SaveFailure> failures;
    app.addSaveFailureListener([&](const SaveFailure& f) { failures.push_back(f); });
    const TableDef& people = app.definition().tableByKey("people");
    app.saveRecord(app.newRecord(people), {{"name", "Before"}});
    const std::string before = dir.read("people.json.json");
    {
        FileSizeLimit limit(64 * 1024);
        app.saveRecord(app.newRecord(people), {{"name", "Big"}, {"note", std::string(200000, 'x')}});
        app.saveSettings({{"business", "City Lab"}});  // small: still fits; people retried
    }
    ASSERT_EQ(failures.size(), 2u);
    for (const SaveFailure& f : failures) EXPECT_EQ(f.names, std::vector<std::string>{"people"});
    EXPECT_NE(dir.read("settings.json.json").find("City Lab"), std::string::npos);
    EXPECT_EQ(failures[0].message,
              "Could not save your changes to disk. They are kept until you close Medora.");
    EXPECT_EQ(dir.read("people.json.json"), before);
    EXPECT_FALSE(dir.exists("people.json.json.tmp"));
    EXPECT_EQ(app.store().countOf("people"), 2u);  // kept in memory

    // Space is back: the next save writes what was left over.
    app.saveSettings({{"business", "City Lab 2"}});
    EXPECT_EQ(failures.size(), 2u);
    AppController reload(testing::testDefinition(), clock, scheduler, dir.path());
    reload.loadAll();
    EXPECT_EQ(reload.store().countOf("people"), 2u);
    EXPECT_EQ(reload.store().settings().get("business").asText(), "City Lab 2");
}

}  // namespace
}  // namespace medora
