// Server processes as a service runs them: several on one PostgreSQL database, one killed in
// the middle of pushes, and one stopped by a signal. What clients were told must match what the
// database holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "server_fixture.h"

namespace medora::testing {
namespace {

std::vector<PulledItem> pullAll(int port, const SyncCredential& who) {
    std::vector<PulledItem> all;
    int64_t cursor = 0;
    for (bool more = true; more;) {
        Answer a = postTo(port, "pull", writePullRequest(who, cursor));
        EXPECT_EQ(a.status, 200) << a.raw;
        if (a.status != 200) break;
        PullAnswer page = readPullAnswer(a.body);
        all.insert(all.end(), page.items.begin(), page.items.end());
        cursor = page.seq.value_or(cursor);
        more = page.more;
    }
    return all;
}

TEST(SyncServerProcesses, TwoProcessesOnOnePostgresLoseAndRepeatNothing) {
    if (postgresServer().empty())
        GTEST_SKIP()
            << "No PostgreSQL server given: set MEDORA_TEST_POSTGRES (scripts/with-postgres "
               "does).";
    PostgresDatabase database;
    std::string key = newAccountKey();
    PostgresSyncStorage(database.url).addAccount("lab", accountKeyHash(key), kStartMillis);
    ServerProcess first(database.url), second(database.url);
    ASSERT_NE(first.port, 0);
    ASSERT_NE(second.port, 0);
    ASSERT_EQ(postTo(first.port, "init", initBody(credentialOf(key), false)).status, 200);

    // Two devices push to different processes at once; each push holds 45 keys of its own and
    // 5 keys both devices edit.
    constexpr int kPushes = 20, kOwn = 45, kShared = 5;
    std::atomic<int> running{2};
    std::vector<std::string> ownBlobs[2];
    auto pushes = [&](int device, int port) {
        for (int p = 0; p < kPushes; ++p) {
            std::vector<PushItem> items;
            for (int i = 0; i < kOwn; ++i) {
                std::string tag = std::to_string(device) + "/" + std::to_string(p * kOwn + i);
                items.push_back(
                    {blindedKey(1000 + device * 100000 + p * kOwn + i), 1, false, fakeBlob(tag)});
                ownBlobs[device].push_back(fakeBlob(tag));
            }
            for (int i = 0; i < kShared; ++i)
                items.push_back({blindedKey(i), p + 1, false,
                                 fakeBlob("shared" + std::to_string(device) + "/" +
                                          std::to_string(p) + "/" + std::to_string(i))});
            Answer a =
                postTo(port, "push",
                       writePushRequest(credentialOf(key, static_cast<char>('a' + device)), items));
            EXPECT_EQ(a.status, 200) << a.raw;
            EXPECT_EQ(readPushAnswer(a.body).accepted.size(), items.size());
        }
        --running;
    };
    std::thread one(pushes, 0, first.port), two(pushes, 1, second.port);

    // A third device pulls from both processes in turn while the pushes land: every item of
    // its own key comes exactly once, and the cursor never goes back.
    std::multiset<std::string> seen;
    int64_t cursor = 0;
    auto drain = [&](int port) {
        for (bool more = true; more;) {
            Answer a = postTo(port, "pull", writePullRequest(credentialOf(key, 'z'), cursor));
            ASSERT_EQ(a.status, 200) << a.raw;
            PullAnswer page = readPullAnswer(a.body);
            for (const PulledItem& i : page.items) seen.insert(i.blob);
            ASSERT_TRUE(page.seq);
            EXPECT_GE(*page.seq, cursor);
            cursor = *page.seq;
            more = page.more;
        }
    };
    for (int turn = 0; running > 0; ++turn) drain(turn % 2 ? second.port : first.port);
    one.join();
    two.join();
    drain(first.port);

    constexpr int64_t kAccepted = 2 * kPushes * (kOwn + kShared);
    EXPECT_EQ(cursor, kAccepted);
    for (int d = 0; d < 2; ++d)
        for (const std::string& blob : ownBlobs[d]) EXPECT_EQ(seen.count(blob), 1u) << blob;

    // Both processes give the same copy: every own item once, and one version of each shared key.
    std::vector<PulledItem> viaFirst = pullAll(first.port, credentialOf(key, 'y'));
    std::vector<PulledItem> viaSecond = pullAll(second.port, credentialOf(key, 'x'));
    EXPECT_EQ(viaFirst, viaSecond);
    EXPECT_EQ(viaFirst.size(), static_cast<size_t>(2 * kPushes * kOwn + kShared));
    std::set<std::string> distinct;
    for (const PulledItem& i : viaFirst) distinct.insert(i.blob);
    EXPECT_EQ(distinct.size(), viaFirst.size());

    // Every accepted item has its own number, from 1 up without a gap.
    EXPECT_EQ(
        std::stoll(postgresValue(database.url,
                                 "SELECT count(DISTINCT seq) FROM versions WHERE seq BETWEEN 1 "
                                 "AND (SELECT seq FROM businesses)")
                       .value_or("0")),
        kAccepted);
    EXPECT_EQ(
        std::stoll(postgresValue(database.url, "SELECT count(*) FROM versions").value_or("0")),
        kAccepted);
}

class SyncServerKill : public BothBackends {};
MEDORA_ON_BOTH_BACKENDS(SyncServerKill);

TEST_P(SyncServerKill, AServerKilledDuringPushesKeepsEveryAcceptedItemAndNoHalfPush) {
    TempDir dir;
    TestDatabase database(dir);
    const std::string key = newAccountKey();
    database.open()->addAccount("lab", accountKeyHash(key), kStartMillis);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    struct Push {
        std::vector<std::string> blobs;
        bool answered = false;
        std::vector<std::string> accepted;
    };
    std::vector<Push> pushes;
    std::mutex pushesMutex;
    constexpr int kRounds = 8, kItems = 40;
    bool initialised = false;
    for (int round = 0; round < kRounds; ++round) {
        ServerProcess server(database.address());
        ASSERT_NE(server.port, 0) << round;
        if (!initialised) {
            ASSERT_EQ(postTo(server.port, "init", initBody(credentialOf(key), false)).status, 200);
            initialised = true;
        }
        std::atomic<int> sent{0};
        std::thread client([&, round] {
            for (int p = 0;; ++p) {
                Push push;
                std::vector<PushItem> items;
                for (int i = 0; i < kItems; ++i) {
                    std::string tag =
                        std::to_string(round) + "/" + std::to_string(p) + "/" + std::to_string(i);
                    items.push_back(
                        {blindedKey((round * 1000 + p) * kItems + i), 1, false, fakeBlob(tag)});
                    push.blobs.push_back(fakeBlob(tag));
                }
                size_t index;
                {
                    std::lock_guard lock(pushesMutex);
                    index = pushes.size();
                    pushes.push_back(push);
                }
                ++sent;
                Answer a = postTo(server.port, "push", writePushRequest(credentialOf(key), items));
                if (a.status != 200) return;  // the server is gone
                std::lock_guard lock(pushesMutex);
                pushes[index].answered = true;
                for (const std::string& k : readPushAnswer(a.body).accepted)
                    for (const PushItem& item : items)
                        if (item.k == k) pushes[index].accepted.push_back(item.blob);
            }
        });
        // Killed at a random point: once a random push is on its way, after a random delay
        // counted in yields.
        const int target = std::uniform_int_distribution<int>(1, 4)(random);
        while (sent < target) std::this_thread::yield();
        for (int spin = std::uniform_int_distribution<int>(0, 20000)(random); spin > 0; --spin)
            std::this_thread::yield();
        EXPECT_TRUE(server.stop(SIGKILL));
        client.join();
    }

    ServerProcess after(database.address());
    ASSERT_NE(after.port, 0);
    std::vector<PulledItem> stored = pullAll(after.port, credentialOf(key, 'z'));
    std::set<std::string> storedBlobs;
    for (const PulledItem& i : stored) storedBlobs.insert(i.blob);
    EXPECT_EQ(storedBlobs.size(), stored.size());

    size_t answered = 0, lostInFlight = 0;
    for (const Push& push : pushes) {
        size_t kept = 0;
        for (const std::string& blob : push.blobs) kept += storedBlobs.count(blob);
        // A push is stored whole or not at all.
        EXPECT_TRUE(kept == 0 || kept == push.blobs.size()) << kept;
        if (push.answered) {
            ++answered;
            // Everything answered "accepted" is there.
            EXPECT_EQ(push.accepted.size(), push.blobs.size());
            EXPECT_EQ(kept, push.blobs.size());
        } else if (kept == 0) {
            ++lostInFlight;  // killed before its commit: the device pushes it again
        }
    }
    // Nothing is stored that was not sent, and the numbers have no gap.
    size_t sentBlobs = 0;
    for (const Push& push : pushes) sentBlobs += push.blobs.size();
    EXPECT_LE(stored.size(), sentBlobs);
    EXPECT_EQ(database.count("SELECT count(*) FROM versions"), static_cast<int64_t>(stored.size()));
    EXPECT_EQ(database.count("SELECT max(seq) FROM versions"), static_cast<int64_t>(stored.size()));
    RecordProperty("answered", static_cast<int>(answered));
    RecordProperty("lost_in_flight", static_cast<int>(lostInFlight));
}

// A stop signal ends the server through its own shutdown, whichever of its threads the signal
// would reach: it exits 0 and closes the SQLite file, which folds the log back in and removes it.
TEST(SyncServerStop, AStopSignalEndsTheServerCleanlyAndClosesItsDatabase) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        TestDatabase database(dir);
        const std::string key = newAccountKey();
        database.open()->addAccount("lab", accountKeyHash(key), kStartMillis);
        {
            ServerProcess server(database.address());
            ASSERT_NE(server.port, 0);
            ASSERT_EQ(postTo(server.port, "init", initBody(credentialOf(key), false)).status, 200);
            const std::vector<PushItem> items{{blindedKey(1), 1, false, fakeBlob("one")}};
            ASSERT_EQ(
                postTo(server.port, "push", writePushRequest(credentialOf(key), items)).status,
                200);
            EXPECT_TRUE(std::filesystem::exists(database.file + "-wal"));
            ASSERT_TRUE(server.stop(signal));
            EXPECT_TRUE(WIFEXITED(server.exitStatus))
                << "ended by signal " << WTERMSIG(server.exitStatus);
            EXPECT_EQ(WEXITSTATUS(server.exitStatus), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(database.file + "-wal"));
        EXPECT_EQ(database.count("SELECT count(*) FROM versions"), 1);
    }
}

}  // namespace
}  // namespace medora::testing
