// What a cloud copy holds after pushes, retries, resets and pruning, seen through pulls.
#include <gtest/gtest.h>

#include <set>

#include "server_fixture.h"

namespace medora::testing {
namespace {

// Pushes items to a test server and judges the cloud copy by what later pulls, row counts and
// prune results show. OneCopy adds an account and initialises its copy as device a, so a test
// starts from an empty copy whose first stored item takes sequence number 1. Its push and pull go
// over HTTP and record a failure on a status other than 200. The SyncServerCopy tests run on both
// backends; the last two tests are tied to one, reading the raw SQLite file or calling the
// PostgreSQL storage directly.
struct OneCopy : SyncServerFixture {
    OneCopy() {
        key = addAccount("lab");
        EXPECT_EQ(post("init", initBody(device('a'), false)).status, 200);
    }
    // The same letter is the same device across calls; different letters share the account and the
    // business, so they work on one copy.
    SyncCredential device(char d) const { return credentialOf(key, d); }
    PushAnswer push(char d, std::vector<PushItem> items) {
        Answer a = post("push", writePushRequest(device(d), items));
        // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns
        // a value. After a bad status the body is still parsed.
        EXPECT_EQ(a.status, 200) << a.raw;
        return readPushAnswer(a.body);
    }
    PullAnswer pull(int64_t since) {
        // No test here pushes as device z, so a pull shows what a device that contributed nothing
        // receives.
        Answer a = post("pull", writePullRequest(device('z'), since));
        EXPECT_EQ(a.status, 200) << a.raw;
        return readPullAnswer(a.body);
    }
    // Reads a single page and ignores its `more` flag, so it suits only copies smaller than a
    // page.
    std::vector<std::string> blobsSince(int64_t since) {
        std::vector<std::string> out;
        for (const PulledItem& i : pull(since).items) out.push_back(i.blob);
        return out;
    }
    // Replaced versions; PostgreSQL keeps their times aside, one for each.
    int64_t historyRows() {
        if (currentBackend() == Backend::Sqlite)
            return count("SELECT count(*) FROM versions WHERE replaced IS NOT NULL");
        // On PostgreSQL a version counts as replaced when no row of heads points at its business
        // and seq.
        const int64_t rows = count(
            "SELECT count(*) FROM versions v WHERE NOT EXISTS (SELECT 1 FROM heads h WHERE "
            "h.business = v.business AND h.seq = v.seq)");
        // Ties the two tables together: a prune that removed rows from only one of them would fail
        // here.
        EXPECT_EQ(count("SELECT count(*) FROM replacements"), rows);
        return rows;
    }
    std::string key;
};

// Tests build OneCopy in their bodies rather than inheriting it, because the fixture's database
// picks its backend while it is constructed, and SetUp has to set that first.
class SyncServerCopy : public BothBackends {};
MEDORA_ON_BOTH_BACKENDS(SyncServerCopy);

TEST_P(SyncServerCopy, DevicesAreOrderedByArrivalNotByTheirClocks) {
    OneCopy s;
    const std::string k = blindedKey(1);
    // Device a's clock runs an hour ahead of device b's; b's later edit still wins.
    PushAnswer first = s.push('a', {{k, 1781003600000, false, fakeBlob("a-edit")}});
    PushAnswer second = s.push('b', {{k, 1781000000000, false, fakeBlob("b-later-edit")}});
    EXPECT_EQ(first.accepted, std::vector<std::string>{k});
    EXPECT_EQ(second.accepted, std::vector<std::string>{k});
    EXPECT_EQ(first.seq, 1);
    EXPECT_EQ(second.seq, 2);
    // A key has one current version: b's edit moved it from 1 to 2, so a pull from the start
    // returns one blob, not two.
    EXPECT_EQ(s.blobsSince(0), std::vector<std::string>{fakeBlob("b-later-edit")});
    EXPECT_EQ(s.blobsSince(1), std::vector<std::string>{fakeBlob("b-later-edit")});
    // The cursor is exclusive: since 1 returns number 2, since 2 returns nothing.
    EXPECT_TRUE(s.blobsSince(2).empty());
}

TEST_P(SyncServerCopy, OneDevicesOutOfOrderRetryIsRefused) {
    OneCopy s;
    const std::string k = blindedKey(1), other = blindedKey(2);
    // One push of a single item. `rev` is weighed against what the same device stored for the key
    // before, not against another device's revisions; `seqAfter` is the copy's last number, which
    // a refused push reports too.
    struct Step {
        char device;
        int64_t rev;
        const char* blob;
        bool accepted;
        int64_t seqAfter;
    };
    const Step steps[] = {
        {'a', 10, "a10", true, 1},
        {'a', 8, "a8-delayed", false, 1},  // an older request of a arriving late
        {'b', 5, "b5", true, 2},           // b's clock is behind; ordered by arrival
        {'a', 9, "a9-delayed", false, 2},  // a stored 10 before: still stale, b's copy stays
        {'a', 10, "a10", false, 2},        // a replay of a version no longer current
        {'b', 5, "b5", true, 2},           // a replay of the current version: accepted, no new seq
        {'a', 11, "a11", true, 3},
    };
    for (const Step& step : steps) {
        PushAnswer a = s.push(step.device, {{k, step.rev, false, fakeBlob(step.blob)}});
        EXPECT_EQ(a.accepted.size() == 1, step.accepted) << step.blob;
        EXPECT_EQ(a.seq, step.seqAfter) << step.blob;
    }
    // Refusal is per item: the rest of a batch is stored.
    PushAnswer mixed =
        s.push('a', {{k, 5, false, fakeBlob("a5-stale")}, {other, 1, false, fakeBlob("x")}});
    // Device a has reached revision 11, so its 5 is refused, while the unseen key is stored as
    // number 4, after a11 at 3.
    EXPECT_EQ(mixed.accepted, std::vector<std::string>{other});
    PullAnswer all = s.pull(0);
    EXPECT_EQ(all.items,
              (std::vector<PulledItem>{{fakeBlob("a11"), false}, {fakeBlob("x"), false}}));
}

TEST_P(SyncServerCopy, PullPagesHoldAtMost500ItemsInSequenceOrder) {
    OneCopy s;
    const int total = 1100;
    std::vector<std::string> pushed;
    // Eight pushes: seven of 150 items and a last one of 50.
    for (int start = 0; start < total; start += 150) {
        std::vector<PushItem> batch;
        for (int i = start; i < std::min(total, start + 150); ++i) {
            // Each seventh item is a deletion. It still carries a blob and takes a place in the
            // page like the others.
            batch.push_back({blindedKey(i), 1, i % 7 == 0, fakeBlob("item" + std::to_string(i))});
            pushed.push_back(fakeBlob("item" + std::to_string(i)));
        }
        EXPECT_EQ(s.push('a', batch).accepted.size(), batch.size());
    }
    std::vector<std::string> pulled;
    std::vector<std::pair<size_t, bool>> pages;
    int64_t cursor = 0;
    for (bool more = true; more;) {
        PullAnswer page = s.pull(cursor);
        pages.push_back({page.items.size(), page.more});
        for (size_t i = 0; i < page.items.size(); ++i) {
            pulled.push_back(page.items[i].blob);
            EXPECT_EQ(page.items[i].del, (pulled.size() - 1) % 7 == 0);
        }
        ASSERT_TRUE(page.seq);
        // Numbers start at 1 without gaps, so a page's last number equals the items pulled so far:
        // 500, 1000, then 1100.
        EXPECT_EQ(*page.seq, static_cast<int64_t>(pulled.size()));
        cursor = *page.seq;
        more = page.more;
        // Ends the loop at a fifth page if the server keeps answering that there is more.
        ASSERT_LE(pages.size(), 4u);
    }
    EXPECT_EQ(pages,
              (std::vector<std::pair<size_t, bool>>{{500, true}, {500, true}, {100, false}}));
    EXPECT_EQ(pulled, pushed);
    // Re-pushing the first item moves it to the end of the order.
    s.push('a', {{blindedKey(0), 2, false, fakeBlob("again")}});
    EXPECT_EQ(s.blobsSince(cursor), std::vector<std::string>{fakeBlob("again")});
    // The edit took number 1101 and gave up number 1, so 1100 items remain and the first page is
    // still full.
    EXPECT_EQ(s.pull(0).items.size(), 500u);
}

TEST_P(SyncServerCopy, InitWithResetReplacesTheCopyAndKeepsSequenceGrowing) {
    OneCopy s;
    Answer again = s.post("init", initBody(s.device('b'), false, 2));
    EXPECT_EQ(again.status, 409);  // a second first device does not overwrite the copy
    // The salt is still the one from OneCopy's init, made of bytes of 1, not the 2 of the refused
    // request.
    EXPECT_EQ(readStateAnswer(s.post("state", writeStateRequest(s.device('b'))).body).salt,
              SyncCrypto::base64(Bytes(16, 1)));
    PushAnswer before = s.push('a', {{blindedKey(1), 1, false, fakeBlob("old")},
                                     {blindedKey(2), 1, false, fakeBlob("old2")}});
    EXPECT_EQ(before.seq, 2);

    ASSERT_EQ(s.post("init", initBody(s.device('b'), true, 3)).status, 200);
    StateAnswer state = readStateAnswer(s.post("state", writeStateRequest(s.device('a'))).body);
    EXPECT_TRUE(state.ready);
    EXPECT_EQ(state.salt, SyncCrypto::base64(Bytes(16, 3)));
    EXPECT_EQ(state.verifier, fakeBlob("verifier3"));
    PullAnswer empty = s.pull(0);
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.verifier, fakeBlob("verifier3"));
    // The emptied copy keeps its last number. Had numbering restarted, a device whose cursor stood
    // at 2 would never be sent the new copy's items 1 and 2.
    EXPECT_EQ(empty.seq, 2);
    // A device's earlier revisions do not hold against the new copy.
    PushAnswer after = s.push('a', {{blindedKey(1), 1, false, fakeBlob("new")}});
    EXPECT_EQ(after.accepted.size(), 1u);
    EXPECT_EQ(after.seq, 3);
    EXPECT_EQ(s.blobsSince(0), std::vector<std::string>{fakeBlob("new")});
}

TEST_P(SyncServerCopy, ReplacedVersionsStayThirtyDaysThenPrune) {
    OneCopy s;
    s.push('a', {{blindedKey(1), 1, false, fakeBlob("v1")}});
    s.push('b', {{blindedKey(1), 1, false, fakeBlob("v2")}});  // replaces v1 now
    // Moves the clock the service reads, so v1 is replaced on day 0 and v2 on day 10.
    s.now += 10 * kDayMillis;
    s.push('a', {{blindedKey(1), 2, false, fakeBlob("v3")}});  // replaces v2 ten days later
    EXPECT_EQ(s.historyRows(), 2);
    struct Case {
        int64_t daysAfterStart;
        int64_t removed;
        int64_t left;
    };
    // The cutoff lies 30 days before each case's day. On day 30 it equals the moment v1 was
    // replaced, and v1 stays; on day 31 it is day 1 and v1 goes. On day 39 it is day 9, before v2
    // was replaced; on day 41 it is day 11 and v2 goes.
    for (Case c :
         {Case{29, 0, 2}, Case{30, 0, 2}, Case{31, 1, 1}, Case{39, 0, 1}, Case{41, 1, 0}}) {
        int64_t now = kStartMillis + c.daysAfterStart * kDayMillis;
        EXPECT_EQ(s.storage->prune(now - 30 * kDayMillis), c.removed) << c.daysAfterStart;
        EXPECT_EQ(s.historyRows(), c.left) << c.daysAfterStart;
    }
    // v3 was stored on day 10, before the last cutoff, yet it stays: age counts from being
    // replaced, and the current version has not been.
    EXPECT_EQ(s.blobsSince(0), std::vector<std::string>{fakeBlob("v3")});
}

TEST_P(SyncServerCopy, ConcurrentPushersNeverHideAnItemFromAPuller) {
    OneCopy s;
    constexpr int kPushers = 4, kPushes = 12, kPerPush = 25;
    std::atomic<int> running{kPushers};
    std::vector<std::thread> pushers;
    for (int p = 0; p < kPushers; ++p) {
        pushers.emplace_back([&, p] {
            for (int n = 0; n < kPushes; ++n) {
                std::vector<PushItem> batch;
                for (int i = 0; i < kPerPush; ++i) {
                    // Gives each item its own number from 0 to 1199; pusher 1, push 2, item 3 is
                    // (12 + 2) * 25 + 3 = 353.
                    int id = (p * kPushes + n) * kPerPush + i;
                    batch.push_back({blindedKey(id), 1, false, fakeBlob(std::to_string(id))});
                }
                s.push(static_cast<char>('a' + p), batch);
            }
            // Counted down after the thread's last push was answered, so at zero no push is still
            // under way.
            --running;
        });
    }
    // Pulls while the pushes land: every item must come exactly once, in growing seq pages.
    std::set<std::string> seen;
    int64_t cursor = 0;
    // Follows the cursor until a page says there is no more. If a page showed a higher number
    // before a lower one was visible, the cursor would pass the lower one for good and `seen`
    // would end up short.
    auto drain = [&] {
        for (bool more = true; more;) {
            PullAnswer page = s.pull(cursor);
            for (const PulledItem& i : page.items) EXPECT_TRUE(seen.insert(i.blob).second);
            ASSERT_TRUE(page.seq);
            EXPECT_GE(*page.seq, cursor);
            cursor = *page.seq;
            more = page.more;
        }
    };
    while (running > 0) drain();
    for (auto& t : pushers) t.join();
    // Picks up what was stored after the loop's last pull.
    drain();
    EXPECT_EQ(seen.size(), static_cast<size_t>(kPushers * kPushes * kPerPush));
    // 1200 items end at number 1200, so concurrent pushes neither skipped nor shared a number.
    EXPECT_EQ(cursor, kPushers * kPushes * kPerPush);
}

TEST(SyncServerSqliteFile, DatabaseHoldsNoPlaintextOfTheRecords) {
    OneCopy s;
    SyncKeys keys =
        SyncCrypto::deriveSyncKeys("lab password 1", Bytes(16, 1), {"pbkdf2-sha256", 60000});
    const std::vector<std::pair<std::string, std::string>> records = {
        {"patients/h58oqz28000", R"({"name":"Ayşe Çelik","phone":"+90 555 0100","mrn":"MR-0042"})"},
        {"orders/h58oqz28001", R"({"number":"LAB-0042","patient":"h58oqz28000","status":"Ready"})"},
        {"results/h58oqz28002", R"({"test":"Haemoglobin","value":13.5,"note":"Fasting sample"})"},
    };
    std::vector<PushItem> items;
    int64_t rev = 1781000000000;
    for (const auto& [recordKey, json] : records) {
        ValueMap plain;
        plain.set("key", recordKey);
        plain.set("json", json);
        // The server receives only the blinded key and the sealed text; the password and the
        // derived keys stay in the test.
        items.push_back({SyncCrypto::blindRecordKey(keys, recordKey), ++rev, false,
                         SyncCrypto::sealText(keys, writeJson(Value(plain)))});
    }
    EXPECT_EQ(s.push('a', items).accepted.size(), 3u);
    items[0].rev = ++rev;  // an edit leaves the first version in the history
    items[0].blob = SyncCrypto::sealText(keys, R"({"key":"patients/h58oqz28000","json":null})");
    // The other two items are exact replays of current versions, so they count as accepted and the
    // total is 3 again.
    EXPECT_EQ(s.push('a', items).accepted.size(), 3u);
    const std::string account = s.key;
    // Closes the storage before its files are read.
    s.shutDown();
    // Recent pages may lie in the write-ahead log rather than the main file, so both are searched.
    std::string dump = s.dir.read("sync.db") + s.dir.read("sync.db-wal");
    // Without this, an empty read would let every search below pass.
    ASSERT_GT(dump.size(), 4096u);
    // h58oqz2800 is the shared start of the three record ids, so one search covers them all.
    for (const char* plain :
         {"Ayşe", "Çelik", "555 0100", "MR-0042", "LAB-0042", "h58oqz2800", "Haemoglobin", "13.5",
          "Fasting", "patients", "orders", "results", "lab password"}) {
        EXPECT_EQ(dump.find(plain), std::string::npos) << plain;
    }
    // addAccount hands the storage a hash of the account key, so the key itself must not turn up.
    EXPECT_EQ(dump.find(account), std::string::npos);
}

// The service checks what it stores, but a push that the store itself refuses, after its reads
// began or while they run, must still leave the copy as it was, take no sequence number, and
// leave the connection fit for the next push.
TEST(SyncServerPostgresPush, APushTheDatabaseRefusesChangesNothingAndTakesNoNumber) {
    if (postgresServer().empty())
        GTEST_SKIP() << "No PostgreSQL server given (MEDORA_TEST_POSTGRES).";
    currentBackend() = Backend::Postgres;
    // Puts the default backend back even when an ASSERT or an exception leaves the test early.
    struct Restore {
        ~Restore() { currentBackend() = Backend::Sqlite; }
    } restore;
    OneCopy s;
    s.push('a', {{blindedKey(1), 1, false, fakeBlob("kept")}});
    // The storage is called directly below, past the service's checks, and it needs the account's
    // number rather than its key.
    const std::optional<int64_t> account = s.storage->accountByKeyHash(accountKeyHash(s.key));
    ASSERT_TRUE(account);
    const BusinessRef business{*account, "diagnostic-medora"};
    const std::string notText = "\xff\xfe";  // neither UTF-8 text nor Base64
    struct Case {
        const char* what;
        std::vector<PushItem> items;
    };
    // The bad value sits in a different place each time: in a key, in a new item's blob after a
    // valid item, and in the blob of an update.
    const Case cases[] = {
        {"a key read before anything is written",
         {{blindedKey(2), 1, false, fakeBlob("new")}, {notText, 1, false, fakeBlob("x")}}},
        {"a new item's blob",
         {{blindedKey(2), 1, false, fakeBlob("new")}, {blindedKey(3), 1, false, notText}}},
        {"the blob replacing a stored item", {{blindedKey(1), 2, false, notText}}},
    };
    // Twice over, so every connection of the pool has failed once.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            EXPECT_THROW(s.storage->push(business, "device-a", c.items, s.now), std::runtime_error)
                << c.what;
            std::optional<PullPage> page = s.storage->pull(business, 0, 10);
            ASSERT_TRUE(page) << c.what;
            EXPECT_EQ(page->items, (std::vector<PulledItem>{{fakeBlob("kept"), false}})) << c.what;
            // Still 1: the valid item ahead of the bad one used up no number either.
            EXPECT_EQ(page->seq, 1) << c.what;
        }
    }
    // Revision 2 of this key was in the refused third case. That it is now accepted as number 2
    // shows the refusals left neither a revision nor a number behind.
    std::optional<PushOutcome> pushed = s.storage->push(
        business, "device-a", {{blindedKey(1), 2, false, fakeBlob("edited")}}, s.now);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->accepted.size(), 1u);
    EXPECT_EQ(pushed->seq, 2);
    EXPECT_EQ(s.blobsSince(1), std::vector<std::string>{fakeBlob("edited")});
}

}  // namespace
}  // namespace medora::testing
