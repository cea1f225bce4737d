// Who may reach what, and the limits every request meets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "server_fixture.h"

namespace medora::testing {
namespace {

// A copy for account A with one item, so a leak of any of it would show.
struct TwoAccounts : SyncServerFixture {
    // Leaves three states behind: A has a copy with one item, B has an account but no copy yet,
    // and the third key belonged to an account now revoked. The init must precede the push, since
    // a push to an account without a copy is answered with 409.
    TwoAccounts() {
        keyA = addAccount("lab-a");
        keyB = addAccount("lab-b");
        revoked = addAccount("lab-old");
        storage->revokeAccount("lab-old");
        // The 7 fills the 16 bytes of the salt. Tests compare the salt later to see whether A's
        // copy was replaced.
        EXPECT_EQ(post("init", initBody(credentialOf(keyA), false, 7)).status, 200);
        // Stored at revision 1, so the foreign attempts at revisions 9 and 99 would win if they
        // ever reached this copy.
        Answer pushed = post(
            "push", writePushRequest(credentialOf(keyA), {{blindedKey(1), 1, false, secretBlob}}));
        EXPECT_EQ(pushed.status, 200) << pushed.raw;
    }
    std::string keyA, keyB, revoked;
    // Initialised before the constructor body runs, which already pushes it.
    const std::string secretBlob = fakeBlob("only-for-lab-a");
};

// Exactly one member is allowed, so an answer that explains the error and also carries data fails.
// An ASSERT here leaves only this helper; the calling test goes on.
void expectOnlyAnError(const Answer& a) {
    ASSERT_TRUE(a.body.isMap()) << a.raw;
    EXPECT_EQ(a.body.asMap().size(), 1u) << a.raw;
    ASSERT_TRUE(a.body.asMap().find("error")) << a.raw;
    EXPECT_TRUE(a.body.asMap().get("error").isText());
}

// The suite takes the storage backend as its parameter; GetParam() tells a test which one it has
// when it must look at the stored bytes.
class SyncServerAccess : public BothBackends {};
MEDORA_ON_BOTH_BACKENDS(SyncServerAccess);

// Sends 7 credentials to 4 endpoints, 28 requests in all. A key of the wrong JSON type gets the
// same 401 as an unknown one, so the status does not tell them apart.
TEST_P(SyncServerAccess, EveryEndpointDeniesMissingMalformedUnknownAndRevokedKeys) {
    TwoAccounts s;
    const std::string device(24, 'd');
    // Fragments without braces, put together by hand so that the account can be absent, null or a
    // number. The near misses are A's key cut to 42 characters and the same key with one more at
    // its end.
    const std::string credentials[] = {
        R"("device":")" + device + R"(","app":"diagnostic-medora")",
        R"("account":null,"device":")" + device + R"(","app":"diagnostic-medora")",
        R"("account":42,"device":")" + device + R"(","app":"diagnostic-medora")",
        R"("account":"","device":")" + device + R"(","app":"diagnostic-medora")",
        R"("account":")" + s.keyA.substr(0, 42) + R"(","device":")" + device +
            R"(","app":"diagnostic-medora")",
        R"("account":")" + s.keyA + R"(x","device":")" + device + R"(","app":"diagnostic-medora")",
        R"("account":")" + s.revoked + R"(","device":")" + device +
            R"(","app":"diagnostic-medora")",
    };
    // The rest of each body is filled in properly, so the key is left as the reason for the
    // refusal. The push would delete A's item and the init would reset the copy, which makes a
    // request that slipped through visible afterwards.
    const std::pair<const char*, std::string> endpoints[] = {
        {"state", ""},
        {"pull", R"(,"since":0)"},
        {"push", R"(,"items":[{"k":")" + blindedKey(1) + R"(","rev":9,"del":true,"blob":")" +
                     fakeBlob("x") + R"("}])"},
        {"init", R"(,"salt":")" + SyncCrypto::base64(Bytes(16, 9)) + R"(","verifier":")" +
                     fakeBlob("v") + R"(","reset":true)"},
    };
    for (const auto& [endpoint, rest] : endpoints) {
        for (const std::string& credential : credentials) {
            Answer a = s.post(endpoint, "{" + credential + rest + "}");
            EXPECT_EQ(a.status, 401) << endpoint << " " << credential;
            expectOnlyAnError(a);
            EXPECT_EQ(a.raw.find(s.secretBlob), std::string::npos);
        }
    }
    // Nothing of those requests reached A's copy.
    Answer pulled = s.post("pull", writePullRequest(credentialOf(s.keyA), 0));
    PullAnswer page = readPullAnswer(pulled.body);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].blob, s.secretBlob);
    // Still the salt of sevens from the fixture; the init requests above carried one of nines.
    EXPECT_EQ(readStateAnswer(s.post("state", writeStateRequest(credentialOf(s.keyA))).body).salt,
              SyncCrypto::base64(Bytes(16, 7)));
}

// B's key is valid, so the answers are about B's own copy and not 401. Before B's init there is
// none: state says so with ready false, while pull and push answer 409.
TEST_P(SyncServerAccess, AnotherAccountsKeyReachesOnlyItsOwnCopy) {
    TwoAccounts s;
    const SyncCredential b = credentialOf(s.keyB, 'b');
    EXPECT_EQ(s.post("state", writeStateRequest(b)).raw, R"({"ready":false})");
    Answer pull = s.post("pull", writePullRequest(b, 0));
    EXPECT_EQ(pull.status, 409);
    expectOnlyAnError(pull);
    Answer push = s.post("push", writePushRequest(b, {{blindedKey(1), 99, true, fakeBlob("b")}}));
    EXPECT_EQ(push.status, 409);
    // B's own copy, made with B's key, is separate and empty.
    EXPECT_EQ(s.post("init", initBody(b, true, 8)).status, 200);
    EXPECT_TRUE(readPullAnswer(s.post("pull", writePullRequest(b, 0)).body).items.empty());
    // Uses the same item key as A with a far higher revision and a deletion mark. If items were
    // looked up without the account, this push would replace A's item.
    EXPECT_EQ(
        s.post("push", writePushRequest(b, {{blindedKey(1), 99, true, fakeBlob("b")}})).status,
        200);
    // A's copy is untouched by B's reset and push.
    PullAnswer a = readPullAnswer(s.post("pull", writePullRequest(credentialOf(s.keyA), 0)).body);
    ASSERT_EQ(a.items.size(), 1u);
    EXPECT_EQ(a.items[0].blob, s.secretBlob);
    EXPECT_FALSE(a.items[0].del);
    EXPECT_EQ(readStateAnswer(s.post("state", writeStateRequest(credentialOf(s.keyA))).body).salt,
              SyncCrypto::base64(Bytes(16, 7)));
}

TEST_P(SyncServerAccess, MalformedRequestsAnswerJsonErrors) {
    TwoAccounts s;
    // A complete and valid body for state, reused as the base of broken ones: cut before its
    // closing brace it takes a "since" of the wrong type, and as it stands it lacks what init and
    // push need.
    const std::string cred = writeStateRequest(credentialOf(s.keyA));
    struct Case {
        std::string endpoint;
        std::string body;
        int status;
    };
    // The 404 row sends a well-formed body with a good key, so the unknown endpoint is what is
    // refused.
    const Case cases[] = {
        {"pull", "not json", 400},
        {"pull", "[1,2]", 400},
        {"pull", cred.substr(0, cred.size() - 1) + R"(,"since":"x"})", 400},
        {"pull", R"({"account":")" + s.keyA + R"(","device":"short","app":"diagnostic-medora"})",
         400},
        {"init", cred, 400},
        {"erase", cred, 404},
        {"push", cred, 400},
    };
    for (const Case& c : cases) {
        Answer a = s.post(c.endpoint, c.body);
        EXPECT_EQ(a.status, c.status) << c.endpoint << " " << c.body;
        expectOnlyAnError(a);
    }
    httplib::Client client("127.0.0.1", s.port);
    auto get = client.Get("/api/sync/state");
    ASSERT_TRUE(get);
    // Only the class of the status is fixed for a GET; the body must still be the JSON error form.
    EXPECT_GE(get->status, 400);
    EXPECT_TRUE(readJson(get->body) && readJson(get->body)->asMap().find("error")) << get->body;
}

// Sends a request head (and no body) on a raw connection; returns the first bytes answered.
std::string answerToHead(int port, const std::string& head) {
    // A plain socket gives control over exactly which bytes go out and where the sending stops.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    timeval limit{20, 0};  // a server waiting for the body would keep the test here
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The sending side stays open after the head, so the server sees a body still due and cannot
    // take an end of the stream for its cue to answer.
    EXPECT_EQ(send(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    // The head of the answer, and its body when it has a length.
    std::string answer;
    char buffer[512];
    // Tells whether the answer has arrived in full. Without a length it ends at the blank line, as
    // a 100 Continue does; with one, a body of 45 bytes needs 45 more after the 4 bytes of the
    // blank line.
    auto complete = [&answer] {
        size_t end = answer.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        size_t length = answer.find("Content-Length: ");
        // A match behind the end of the head belongs to the body and does not count as a header.
        if (length == std::string::npos || length > end) return true;
        // 16 is the length of "Content-Length: "; std::stoul stops by itself at the line break
        // after the digits.
        return answer.size() >= end + 4 + std::stoul(answer.substr(length + 16));
    };
    while (!complete()) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed the connection, a negative value an error or the 20 seconds
        // running out. Either way the part received so far is returned, and the caller's
        // comparison decides.
        if (got <= 0) break;
        answer.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return answer;
}

TEST_P(SyncServerAccess, BodiesOverEightMebibytesAre413BeforeTheBodyIsSent) {
    TwoAccounts s;
    // The limit itself is still allowed: 8388608 bytes pass, 8388609 do not.
    const size_t limit = 8 * 1024 * 1024;
    struct Case {
        size_t length;
        bool expectContinue;
        const char* answer;
    };
    // A client that sends Expect waits for leave, so the row at the limit gets 100 and the one
    // above it gets 413 instead. The last two rows do not ask, and the 413 must still come from
    // the length in the head, as no body ever follows.
    const Case cases[] = {
        {limit + 1, true, "HTTP/1.1 413"},
        {limit, true, "HTTP/1.1 100"},
        {1ULL << 30, false, "HTTP/1.1 413"},
        {limit + 1, false, "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        std::string head =
            "POST /api/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            std::to_string(c.length) + "\r\n" +
            (c.expectContinue ? "Expect: 100-continue\r\n" : "") + "\r\n";
        std::string answer = answerToHead(s.port, head);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u)
            << c.length << " " << c.expectContinue << ": " << answer;
        if (std::string(c.answer) == "HTTP/1.1 413") {
            EXPECT_NE(answer.find(R"({"error":"The request is larger than 8 MiB."})"),
                      std::string::npos)
                << answer;
        }
    }
    // Exactly 8 MiB is read and served.
    std::string body =
        writePushRequest(credentialOf(s.keyA), {{blindedKey(2), 5, false, fakeBlob("x")}});
    // Pads with spaces in front of the closing brace, where JSON permits them. The number of
    // spaces is worked out before the insertion, so the body ends up at exactly the limit.
    body.insert(body.size() - 1, std::string(limit - body.size(), ' '));
    ASSERT_EQ(body.size(), limit);
    EXPECT_EQ(s.post("push", body).status, 200);
}

TEST_P(SyncServerAccess, MoreThan150ItemsAre400AndStoreNothing) {
    TwoAccounts s;
    // The batch that is too large goes first. Its keys include those of the second batch, so the
    // pull after it can show that not even the first 150 were kept.
    for (size_t count : {151u, 150u}) {
        std::vector<PushItem> items;
        for (size_t i = 0; i < count; ++i)
            items.push_back({blindedKey(1000 + static_cast<int>(i)), 1, false, fakeBlob("i")});
        Answer a = s.post("push", writePushRequest(credentialOf(s.keyA), items));
        if (count == 151) {
            EXPECT_EQ(a.status, 400);
            expectOnlyAnError(a);
            EXPECT_EQ(a.body.asMap().get("error").asText(), "A push holds at most 150 items.");
            // Pulls from sequence 1 on, which leaves out the fixture's item and counts only what
            // this push might have stored.
            EXPECT_EQ(readPullAnswer(s.post("pull", writePullRequest(credentialOf(s.keyA), 1)).body)
                          .items.size(),
                      0u);
        } else {
            EXPECT_EQ(readPushAnswer(a.body).accepted.size(), 150u);
        }
    }
}

TEST_P(SyncServerAccess, EachAccountHasItsOwnRateLimit) {
    ServiceLimits limits;
    limits.requestsPerSecond = 2;
    limits.requestBurst = 3;
    // The plain fixture, since TwoAccounts would already have spent two of A's requests on init
    // and push.
    SyncServerFixture s(limits);
    std::string a = s.addAccount("a"), b = s.addAccount("b");
    auto state = [&](const std::string& key) {
        return s.post("state", writeStateRequest(credentialOf(key)));
    };
    // The burst of 3 is available at once, and the fourth request at the same moment is refused.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state(a).status, 200) << i;
    Answer limited = state(a);
    EXPECT_EQ(limited.status, 429);
    expectOnlyAnError(limited);
    EXPECT_EQ(state(b).status, 200);  // another account is not held back
    // The clock is set by hand, in milliseconds. After 499 of them 2 requests a second give 0.998
    // of a request, not yet enough. The refusal must not use up that part, or the next millisecond
    // would not complete it.
    s.now += 499;
    EXPECT_EQ(state(a).status, 429);
    s.now += 1;  // half a second at two a second: one request
    EXPECT_EQ(state(a).status, 200);
    EXPECT_EQ(state(a).status, 429);
    s.now += 60000;  // a long pause refills only up to the burst
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state(a).status, 200) << i;
    EXPECT_EQ(state(a).status, 429);
}

// The text goes through a shell, so args is split into words at its spaces. Error output is merged
// into the result, because the tests look for messages in either stream.
std::string runServerCommand(const std::string& args, int& exitCode) {
    std::string command = std::string(MEDORA_SYNC_SERVER_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    int status = pclose(pipe);
    // The value from pclose is a wait status, not the exit code. A program ended by a signal gives
    // -1, which no test takes for a result.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST_P(SyncServerAccess, AccountCommandsPrintTheKeyOnceAndStoreOnlyItsHash) {
    TempDir dir;
    TestDatabase database(dir);
    const std::string db = "--db " + database.address();
    int code = 0;
    // A PostgreSQL database has its schema from "migrate"; running it again changes nothing.
    std::string migrated = runServerCommand(db + " migrate", code);
    EXPECT_EQ(code, 0) << migrated;
    EXPECT_NE(migrated.find("up to date"), std::string::npos) << migrated;
    std::string out = runServerCommand(db + " account add reception", code);
    EXPECT_EQ(code, 0) << out;
    ASSERT_FALSE(out.empty());
    // Takes the last line that is not empty as the key: the line breaks at the end are cut, then
    // everything up to the last remaining one. With a single line rfind finds nothing, and npos +
    // 1 is 0, the start of the text.
    std::string trimmed = out.substr(0, out.find_last_not_of('\n') + 1);
    std::string key = trimmed.substr(trimmed.rfind('\n') + 1);
    EXPECT_EQ(key.size(), 43u) << out;
    EXPECT_EQ(
        key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(dir.read("sync.db").find(key), std::string::npos);
        // With a write-ahead log fresh rows may still be only in the -wal file, so both files are
        // searched.
        EXPECT_EQ(dir.read("sync.db-wal").find(key), std::string::npos);
    } else {
        // Joins name, hash and tag into one text, so a key stored in any of these columns would be
        // found.
        EXPECT_EQ(database.count("SELECT count(*) FROM accounts WHERE position('" + key +
                                 "' in name || key_hash || key_tag::text) > 0"),
                  0);
    }
    EXPECT_EQ(database.count("SELECT count(*) FROM accounts"), 1);
    EXPECT_TRUE(database.open()->accountByKeyHash(accountKeyHash(key)));
    // Only the hash of the full key finds the account; one character less gives another hash.
    EXPECT_FALSE(database.open()->accountByKeyHash(accountKeyHash(key.substr(1))));
    std::string again = runServerCommand(db + " account add reception", code);
    EXPECT_EQ(code, 1) << again;
    EXPECT_NE(again.find("exists already"), std::string::npos) << again;
    // The first revoke succeeds, while the second finds nothing left to revoke and returns 1, like
    // the duplicate name above.
    runServerCommand(db + " account revoke reception", code);
    EXPECT_EQ(code, 0);
    runServerCommand(db + " account revoke reception", code);
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(database.open()->accountByKeyHash(accountKeyHash(key)));
    // Exit code 2 marks a command line that is not understood, apart from 1 for a valid command
    // that could not be carried out.
    for (const char* wrong :
         {"account add", "account delete x", "--listen nowhere", "prune --days x", ""}) {
        // The empty entry runs the program with no arguments at all, without even the database
        // address.
        runServerCommand(wrong[0] ? db + " " + wrong : std::string(), code);
        EXPECT_EQ(code, 2) << wrong;
    }
}

TEST(SyncServerPostgres, AServerRefusesADatabaseWithoutItsSchemaAndMigrateCreatesIt) {
    if (postgresServer().empty())
        GTEST_SKIP() << "No PostgreSQL server given (MEDORA_TEST_POSTGRES).";
    PostgresDatabase database;  // migrated
    // The same ending goes on the address and on the name, which relies on the address ending with
    // the database name.
    const std::string bare = database.url + "_bare";
    const std::string server = postgresServer();
    postgresValue(server, "CREATE DATABASE " + database.name + "_bare");
    int code = 0;
    std::string refused = runServerCommand("--db " + bare + " account add x", code);
    EXPECT_EQ(code, 1) << refused;
    EXPECT_NE(refused.find("migrate"), std::string::npos) << refused;
    // to_regclass gives NULL for a table that does not exist, so this shows that the refused
    // command did not quietly create the schema.
    EXPECT_EQ(postgresValue(bare, "SELECT to_regclass('accounts')::text"), std::nullopt);
    std::string migrated = runServerCommand("--db " + bare + " migrate", code);
    EXPECT_EQ(code, 0) << migrated;
    runServerCommand("--db " + bare + " account add x", code);
    EXPECT_EQ(code, 0);
    // A schema newer than the server's is left alone, and the server does not start on it.
    postgresValue(bare, "UPDATE medora_sync_schema SET version = 99");
    std::string newer = runServerCommand("--db " + bare + " migrate", code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(newer.find("newer"), std::string::npos) << newer;
    runServerCommand("--db " + bare + " account add y", code);
    EXPECT_EQ(code, 1);
    // FORCE ends connections that are still open to the database, which would otherwise block the
    // drop.
    postgresValue(server, "DROP DATABASE " + database.name + "_bare WITH (FORCE)");
}

// A database of the first schema, where a version was marked replaced in place, keeps what it
// held through migrate: the current items in their order, the history for prune, and each
// device's displaced revision.
TEST(SyncServerPostgres, MigrateUpgradesTheFirstSchemaKeepingItemsHistoryAndRevisions) {
    if (postgresServer().empty())
        GTEST_SKIP() << "No PostgreSQL server given (MEDORA_TEST_POSTGRES).";
    PostgresDatabase database;
    const std::string server = postgresServer();
    const std::string old = database.url + "_v1";
    postgresValue(server, "CREATE DATABASE " + database.name + "_v1");
    // Stops at version 1, so the old tables come from the migration's own first step and not from
    // a copy kept in this test.
    PostgresSyncStorage::migrate(old, 1);
    const KeyHash hash = accountKeyHash(newAccountKey());
    int64_t tag = 0;
    // Packs the first eight bytes of the hash into one number for key_tag, the first byte highest;
    // six zero bytes followed by 1 and 2 would give 258.
    for (int i = 0; i < 8; ++i) tag = (tag << 8) | hash[i];
    const std::string a = blindedKey(1), b = blindedKey(2);
    // The bounds of the two prune calls at the end are measured from this moment.
    const int64_t replacedAt = kStartMillis + 1000;
    // The order matters, as each row takes its parent's id from a table filled before. The selects
    // need no condition because there is just one account and one business. The business starts at
    // seq 3, the highest number among its versions.
    for (const std::string& sql : std::vector<std::string>{
             "INSERT INTO accounts(name, key_tag, key_hash, created) VALUES('lab', " +
                 std::to_string(tag) + ", '" + SyncCrypto::hex(hash) + "', 0)",
             "INSERT INTO businesses(account, app, salt, verifier, kdf_alg, kdf_iter, seq) "
             "SELECT id, 'diagnostic-medora', 's', 'v', 'pbkdf2-sha256', 60000, 3 FROM accounts",
             // a: written by d1, then replaced by d2's version 3; b: d1's, current.
             "INSERT INTO versions(business, k, seq, rev, device, del, blob, replaced) SELECT id, "
             "'" +
                 a + "', 1, 1, 'd1', false, '" + fakeBlob("a-by-d1") + "', " +
                 std::to_string(replacedAt) + " FROM businesses",
             "INSERT INTO versions(business, k, seq, rev, device, del, blob) SELECT id, '" + b +
                 "', 2, 2, 'd1', false, '" + fakeBlob("b-by-d1") + "' FROM businesses",
             "INSERT INTO versions(business, k, seq, rev, device, del, blob) SELECT id, '" + a +
                 "', 3, 5, 'd2', true, '" + fakeBlob("a-by-d2") + "' FROM businesses",
             "INSERT INTO device_revs(business, k, device, rev) SELECT id, '" + a +
                 "', 'd1', 1 FROM businesses",
         }) {
        postgresValue(old, sql);
    }
    // The braces build a temporary; with parentheses the statement would declare a new variable
    // named old.
    EXPECT_THROW(PostgresSyncStorage{old}, std::runtime_error);  // asks for migrate first
    EXPECT_NE(PostgresSyncStorage::migrate(old).find("now at version 2"), std::string::npos);
    EXPECT_NE(PostgresSyncStorage::migrate(old).find("up to date"), std::string::npos);

    PostgresSyncStorage storage(old);
    const std::optional<int64_t> account = storage.accountByKeyHash(hash);
    ASSERT_TRUE(account);
    const BusinessRef business{*account, "diagnostic-medora"};
    std::optional<PullPage> page = storage.pull(business, 0, 10);
    ASSERT_TRUE(page);
    // The replaced version with seq 1 is left out, and the current ones follow by seq: b with 2,
    // then a with 3.
    EXPECT_EQ(page->items,
              (std::vector<PulledItem>{{fakeBlob("b-by-d1"), false}, {fakeBlob("a-by-d2"), true}}));
    EXPECT_EQ(page->seq, 3);
    // The starting point is exclusive: from 2 on only seq 3 is returned.
    EXPECT_EQ(storage.pull(business, 2, 10)->items,
              (std::vector<PulledItem>{{fakeBlob("a-by-d2"), true}}));

    struct Case {
        const char* device;
        int64_t rev;
        bool accepted;
        int64_t seqAfter;
    };
    // The rows build on each other and must keep their order. Revisions count per device: d1's 2
    // is taken although d2's current one is 5, because it is above d1's own 1. Only a version
    // really taken raises seq, from 3 to 4; the replay is accepted and changes nothing.
    for (Case c : {
             Case{"d1", 1, false, 3},  // d1's displaced revision came along
             Case{"d2", 5, true, 3},   // a replay of the current version
             Case{"d1", 2, true, 4},   // above it: taken, and d2's version 3 is replaced
         }) {
        // The time given here marks when d2's version is replaced, 5 seconds after the first
        // replacement.
        std::optional<PushOutcome> pushed = storage.push(
            business, c.device, {{a, c.rev, false, fakeBlob("a-again")}}, replacedAt + 5000);
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->accepted.size() == 1, c.accepted) << c.device << c.rev;
        EXPECT_EQ(pushed->seq, c.seqAfter) << c.device << c.rev;
    }
    EXPECT_EQ(storage.pull(business, 2, 10)->items,
              (std::vector<PulledItem>{{fakeBlob("a-again"), false}}));
    // The version replaced under the first schema goes first, the one replaced now later.
    EXPECT_EQ(storage.prune(replacedAt + 1), 1);
    EXPECT_EQ(postgresValue(old, "SELECT string_agg(seq::text, ',' ORDER BY seq) FROM versions"),
              "2,3,4");
    // Now seq 3, replaced at 5000 ms, goes too. What remains is current, b with 2 and a with 4,
    // and prune does not touch current versions however old they are.
    EXPECT_EQ(storage.prune(replacedAt + 5001), 1);
    EXPECT_EQ(postgresValue(old, "SELECT string_agg(seq::text, ',' ORDER BY seq) FROM versions"),
              "2,4");
    postgresValue(server, "DROP DATABASE " + database.name + "_v1 WITH (FORCE)");
}

}  // namespace
}  // namespace medora::testing
