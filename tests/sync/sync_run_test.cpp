// The sync run as a function, the client's error rules and the service address, over a service
// in memory.

#include <gtest/gtest.h>

#include "base/json.h"
#include "fake_sync_service.h"
#include "manual_clock.h"
#include "sync/client/sync_client.h"
#include "sync/client/sync_run.h"
#include "sync/sync_error.h"
#include "test_support.h"

namespace medora::testing {
namespace {

// Two calls give unrelated keys, which is how the tests make a foreign verifier or an item this
// device cannot open. Both key arrays must hold at least 32 bytes, because std::copy does not
// check the room at its target.
SyncKeys randomKeys() {
    SyncKeys keys;
    Bytes a = SyncCrypto::randomBytes(32), b = SyncCrypto::randomBytes(32);
    std::copy(a.begin(), a.end(), keys.contentKey.begin());
    std::copy(b.begin(), b.end(), keys.blindingKey.begin());
    return keys;
}

// Gives the same prepared answer to every request, so a test decides status, body and content type
// in one place. With fail set, post throws HttpError instead, as if the service never answered;
// get does not look at fail.
class ScriptedHttp : public HttpClient {
public:
    HttpResponse post(const std::string&, const std::string&, std::chrono::milliseconds) override {
        if (fail) throw HttpError("timed out");
        return answer;
    }
    HttpResponse get(const std::string&, std::chrono::milliseconds) override { return answer; }
    HttpResponse answer;
    bool fail = false;
};

// A case ends in one of two ways: call returns an object, or it throws SyncError with exactly the
// given text. An error status uses the service's own "error" text when the body can be read as
// JSON, and otherwise falls back to the status number, as in "Sync failed (503)."
TEST(SyncClientTest, AnswersAndErrorsFollowTheStatus) {
    struct Case {
        bool noAnswer;
        int status;
        std::string body;
        std::optional<std::string> error;  // nothing: the call returns
        std::string member;                // read from the returned object
        std::string contentType = "application/json";
    };
    // Expected where the status says success but the body is not a JSON object: a web page, a list
    // or undecodable bytes. A 200 alone must not count as an answer.
    const std::string notMedora = "The sync service gave an answer that is not from Medora.";
    // The UTF-16 body carries an explicit length of 26, 13 characters of two bytes each, because a
    // plain literal would end at the first zero byte. An unknown charset leaves the body unread,
    // so even its well-formed "error" member gives way to the status text.
    const Case cases[] = {
        {true, 0, "", "No connection. Sync will try again later.", ""},
        {false, 500, R"({"error":"Disk full."})", "Disk full.", ""},
        {false, 500, "", "Sync failed (500).", ""},
        {false, 503, "<html>busy</html>", "Sync failed (503).", ""},
        {false, 200, R"({"ready":true})", std::nullopt, "ready"},
        {false, 200,
         "\xEF\xBB\xBF"
         "{\"ready\":true}",
         std::nullopt, "ready"},
        // A captive portal or a proxy answering for the service.
        {false, 200, "<html>Sign in to the Wi-Fi</html>", notMedora, "", "text/html"},
        {false, 200, "[1,2]", notMedora, ""},
        {false, 200, "\xff\xfe", notMedora, ""},
        // The body is read in the charset its type names.
        {false, 500,
         "{\"error\":\"Base de donn\xE9"
         "es occup\xE9"
         "e\"}",
         "Base de données occupée", "", "application/json; charset=ISO-8859-1"},
        {false, 500,
         "{\"error\":\"\x93"
         "Busy\x94 \x80\"}",
         "\u201CBusy\u201D \u20AC", "", "application/json; charset=\"windows-1252\""},
        {false, 500, std::string("{\0\"\0e\0r\0r\0o\0r\0\"\0:\0\"\0\xB1\x03\"\0}\0", 26), "\u03B1",
         "", "application/json;charset=utf-16le"},
        {false, 500, "{\"error\":\"Busy\"}", "Sync failed (500).", "",
         "application/json; charset=x-unknown"},
    };
    for (const Case& c : cases) {
        ScriptedHttp http;
        http.fail = c.noAnswer;
        http.answer = {c.status, c.body, c.contentType};
        SyncClient client(http, "https://sync.example/api/sync");
        SCOPED_TRACE(c.body + " " + c.contentType);
        try {
            Value answer = client.call("state", "{}");
            // Reaching this line means call did not throw, so a case that expects an error fails
            // here.
            EXPECT_FALSE(c.error);
            ASSERT_TRUE(answer.isMap());
            EXPECT_EQ(answer.asMap().size(), c.member.empty() ? 0u : 1u);
        } catch (const SyncError& e) {
            // This has to be an ASSERT: the next line dereferences the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(c.error);
            EXPECT_EQ(e.what(), *c.error);
        }
    }
}

// Answers 429 a given number of times, then 200.
class BusyHttp : public HttpClient {
public:
    // Counts the busy answers as well as the final one, so a client that gets through has made one
    // call more than there were busy answers.
    HttpResponse post(const std::string&, const std::string&, std::chrono::milliseconds) override {
        ++calls;
        if (busyAnswers > 0) {
            --busyAnswers;
            return {429, R"({"error":"Too many requests. Try again in a minute."})"};
        }
        return {200, R"({"ready":true})"};
    }
    HttpResponse get(const std::string&, std::chrono::milliseconds) override { return {}; }
    int busyAnswers = 0;
    int calls = 0;
};

// The patience divided by the pause is the number of pauses the client may take. Exactly that many
// busy answers still succeed, because the call after the last pause gets 200. With one more, that
// call gets 429 as well and its error text is thrown.
TEST(SyncClientTest, ABusyServiceIsAskedAgainAfterAPauseUntilPatienceRunsOut) {
    const int patience = int(SyncClient::kBusyPatience / SyncClient::kBusyPause);
    for (int busy : {3, patience, patience + 1}) {
        SCOPED_TRACE(busy);
        BusyHttp http;
        http.busyAnswers = busy;
        SyncClient client(http, "https://sync.example/api/sync/");
        std::chrono::milliseconds paused{0};
        // Replaces the real wait, so the test does not sleep, and adds up the requested pauses for
        // the checks below.
        client.pause = [&](std::chrono::milliseconds d) { paused += d; };
        if (busy <= patience) {
            EXPECT_TRUE(client.call("push", "{}").asMap().find("ready"));
            EXPECT_EQ(http.calls, busy + 1);
            EXPECT_EQ(paused, busy * SyncClient::kBusyPause);
        } else {
            try {
                client.call("push", "{}");
                ADD_FAILURE() << "a service busy for longer than the patience is an error";
            } catch (const SyncError& e) {
                EXPECT_STREQ(e.what(), "Too many requests. Try again in a minute.");
            }
            // The failing call uses up the whole patience and does not pause once more before
            // giving up. The equality needs a patience that is a whole multiple of the pause.
            EXPECT_EQ(paused, SyncClient::kBusyPatience);
        }
    }
}

// A remote host needs https; plain http is accepted for this machine alone. The host is compared
// as a whole, so 127.0.0.1.evil.example is refused although it begins like a loopback address. The
// scheme matches in capitals too, and a missing host is refused even with https.
TEST(SyncClientTest, PlainHttpOnlyToTheLoopback) {
    const std::pair<std::string, bool> cases[] = {
        {"https://sync.example/api/sync/", true},
        {"http://127.0.0.1:8443/api/sync/", true},
        {"http://localhost/api/sync/", true},
        {"http://[::1]:80/api/sync/", true},
        {"HTTP://127.0.0.1/api/sync/", true},
        {"http://sync.example/api/sync/", false},
        {"http://127.0.0.1.evil.example/api/sync/", false},
        {"http://localhost.evil.example/", false},
        {"ftp://127.0.0.1/", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        SCOPED_TRACE(url);
        if (allowed)
            EXPECT_NO_THROW(checkServiceUrl(url));
        else
            EXPECT_THROW(checkServiceUrl(url), SyncError);
    }
    // A given address comes back unchanged; without one there is still a default to use.
    EXPECT_EQ(syncServiceUrl(std::string("http://127.0.0.1:9/api/sync/")),
              "http://127.0.0.1:9/api/sync/");
    EXPECT_FALSE(syncServiceUrl(std::nullopt).empty());
}

// Plays one device against a service in memory. Tests chain runs by passing the state of one
// result into the next, while the service keeps its items and its list of requests in between.
class SyncRunTest : public ::testing::Test {
protected:
    // keys is already filled here, since default member initialisers run before the constructor
    // body. The verifier made from it must match the one in the device's state, or a run reports a
    // changed password.
    SyncRunTest() {
        Bytes salt = SyncCrypto::newSalt();
        service.state = StateAnswer{true, SyncCrypto::base64(salt), SyncCrypto::makeVerifier(keys),
                                    KdfParams{}};
    }

    // A device with sync on that has not run yet: its verifier matches the service, and cursor 0
    // asks for everything.
    SyncState freshState() {
        SyncState s;
        s.on = true;
        s.verifier = service.state->verifier;
        s.cursor = 0;
        return s;
    }
    // The state is taken by value, so a test can start several runs from the same saved state. The
    // clock lambda reads now when it is called, not when the context is built.
    SyncRunResult run(const LocalView& view, SyncState state, SyncRunOptions options = {}) {
        SyncRunContext context{keys, client, credential, [this] { return now; }, 0};
        return runSync(view, std::move(state), context, options);
    }
    // keys and texts run in parallel: a text belongs to the key at the same index.
    static LocalView viewOf(const std::vector<std::pair<std::string, std::string>>& entries) {
        LocalView view;
        view.tables = {"people"};
        for (const auto& [key, json] : entries) {
            view.keys.push_back(key);
            view.texts.push_back(json);
        }
        return view;
    }
    // Record i gets the same text each time, {"name":"P0"} for 0, so two views of one range
    // compare as unchanged. A smaller count against an older state looks like deletions at the end
    // of the range.
    static LocalView people(size_t count, size_t from = 0) {
        LocalView view;
        view.tables = {"people"};
        for (size_t i = from; i < from + count; ++i) {
            view.keys.push_back("people/p" + std::to_string(i));
            view.texts.push_back(R"({"name":"P)" + std::to_string(i) + "\"}");
        }
        return view;
    }
    // An item another device pushed.
    void remotePut(const std::string& key, const std::optional<std::string>& json) {
        // Without json this is a deletion: the sealed text carries a null and the item is flagged
        // as deleted.
        ValueMap plain;
        plain.set("key", key);
        plain.set("json", json ? Value(*json) : Value());
        // The item is stored under the blinded key, so a later put for the same record replaces it
        // instead of adding a second one.
        std::string k = SyncCrypto::blindRecordKey(keys, key);
        // The raised seq places the item past a cursor that had caught up, so the next pull
        // returns it.
        service.items[k] = {k, now, !json, SyncCrypto::sealText(keys, writeJson(Value(plain))),
                            ++service.seq};
    }
    // Gives the item count of each push in the order of arrival. It covers all requests since the
    // list was last cleared, so a test that measures a later run clears it first.
    std::vector<size_t> pushSizes() const {
        std::vector<size_t> sizes;
        for (const auto& r : service.requests)
            if (r.endpoint == "push") sizes.push_back(r.body.asMap().get("items").asList().size());
        return sizes;
    }

    // Must stay above client, which is built from it: members are initialised in the order of
    // their declaration.
    FakeSyncService service;
    SyncClient client{service, "http://127.0.0.1:1/api/sync/"};
    SyncCredential credential{"account-key", "device-aaaaaaaaaaaaaaaaaaaaaa", "test-app"};
    SyncKeys keys = randomKeys();
    int64_t now = 1781000000000;
};

TEST_F(SyncRunTest, PushesInBatchesOf150AndSkipsPullingItsOwnItems) {
    SyncRunResult r = run(people(151), freshState());
    ASSERT_FALSE(r.error);
    EXPECT_EQ(pushSizes(), (std::vector<size_t>{150, 1}));
    EXPECT_EQ(r.state.shadow.size(), 151u);
    // The service gives each stored item the next number, so 151 own items and no foreign ones
    // move the cursor from 0 to 151.
    EXPECT_EQ(r.state.cursor, 151);
    EXPECT_TRUE(r.state.joined);
    EXPECT_EQ(r.state.last, now);
    // Nothing on the service is readable: keys are blinded, blobs sealed.
    for (const auto& item : service.ordered()) {
        EXPECT_EQ(item.k.size(), 64u);
        EXPECT_EQ(item.blob.find("people"), std::string::npos);
    }
    // Revisions grow strictly even when the clock stands still.
    std::vector<FakeSyncService::Item> items = service.ordered();
    for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i].rev, items[i - 1].rev);
    // A second run finds nothing changed.
    service.requests.clear();
    // The texts match the shadow, so there is nothing to push, and the cursor already lies past
    // the device's own items, so nothing comes back to be applied.
    SyncRunResult again = run(people(151), r.state);
    EXPECT_EQ(again.applied, 0u);
    EXPECT_TRUE(pushSizes().empty());
}

// The push answer reports position 10. From cursor 7 with 3 accepted, 7 + 3 = 10, so nobody else
// wrote and the cursor may move there. From 5 the sum is only 8, so the cursor stays and the next
// pull can fetch what lies between. With one of three refused it returns to 0.
TEST_F(SyncRunTest, CursorFollowsAPushOnlyWhenNobodyWroteInBetween) {
    struct Case {
        int64_t cursor;
        size_t accepted;
        int64_t expected;
    };
    for (const Case& c : {Case{7, 3, 10}, Case{5, 3, 5}, Case{7, 2, 0}}) {
        SCOPED_TRACE(c.cursor * 10 + static_cast<int64_t>(c.accepted));
        // Answers in place of the service, so nothing is stored and the reported position can
        // disagree with the number of accepted items.
        service.intercept = [&](const std::string& endpoint,
                                const Value& body) -> std::optional<HttpResponse> {
            if (endpoint == "pull") return HttpResponse{200, R"({"items":[],"more":false})"};
            std::vector<std::string> accepted;
            // Accepts items in the order sent until the case's number is reached. The others are
            // missing from the answer, which is how the client learns of a refusal.
            for (const Value& item : body.asMap().get("items").asList())
                if (accepted.size() < c.accepted)
                    accepted.emplace_back(item.asMap().get("k").asText());
            return HttpResponse{200, writePushAnswer(accepted, 10)};
        };
        SyncState state = freshState();
        state.cursor = c.cursor;
        SyncRunResult r = run(people(3), state);
        EXPECT_EQ(r.state.cursor, c.expected);
        EXPECT_EQ(r.state.adopt.size(), 3 - c.accepted);
    }
}

TEST_F(SyncRunTest, FirstRunTakesRemoteCopiesThenLocalEditsWinUntilARefusedPush) {
    remotePut("people/p0", R"({"name":"Remote"})");
    remotePut("people/p9", R"({"name":"Only remote"})");
    remotePut("ghosts/g1", R"({"name":"Unknown table"})");
    SyncRunResult first = run(people(2), freshState());
    ASSERT_FALSE(first.error);
    // Before joining, remote copies win; the unknown table counts and gets a shadow entry.
    EXPECT_EQ(first.applied, 3u);
    EXPECT_TRUE(first.state.shadow.find("ghosts/g1"));
    EXPECT_EQ(pushSizes(), (std::vector<size_t>{1}));  // only p1, which the service lacked

    // Joined: a local edit of a record that also changed remotely wins and is pushed...
    remotePut("people/p1", R"({"name":"Remote edit"})");
    LocalView edited =
        viewOf({{"people/p0", R"({"name":"Remote"})"}, {"people/p1", R"({"name":"Local edit"})"}});
    // The service knows records by their blinded keys alone, so the refusal is set with one.
    service.refuse.insert(SyncCrypto::blindRecordKey(keys, "people/p1"));
    SyncRunResult second = run(edited, first.state);
    ASSERT_FALSE(second.error);
    // A change listed here would replace the local edit, so the remote p1 must not appear among
    // them.
    for (const RemoteChange& c : second.changes) EXPECT_NE(c.key, "people/p1");
    // ...but the service refused it: adopt, cursor back to 0, the remote copy wins next run.
    EXPECT_EQ(second.state.adopt, std::vector<std::string>{"people/p1"});
    // This run has already pulled past the remote p1, so a later pull brings it again only by
    // starting over.
    EXPECT_EQ(second.state.cursor, 0);
    // With the refusal lifted, the third run shows that the adopt entry alone makes the device
    // give way.
    service.refuse.clear();
    service.requests.clear();
    SyncRunResult third = run(edited, second.state);
    ASSERT_FALSE(third.error);
    // Stays false when no change for p1 arrives, so a missing change fails the test just as a
    // wrong text does.
    bool tookRemote = false;
    for (const RemoteChange& c : third.changes)
        if (c.key == "people/p1") tookRemote = c.json == R"({"name":"Remote edit"})";
    EXPECT_TRUE(tookRemote);
    EXPECT_TRUE(third.state.adopt.empty());
    EXPECT_TRUE(pushSizes().empty());
}

TEST_F(SyncRunTest, LargeDeletionsWaitForConfirmationAndUnreadTablesDeleteNothing) {
    // All 100 records are agreed first, so one that is missing from a later view counts as deleted
    // here.
    SyncRunResult agreed = run(people(100), freshState());
    ASSERT_FALSE(agreed.error);
    struct Case {
        size_t kept;
        SyncRunOptions options;
        bool held;
        size_t pushed;
    };
    SyncRunOptions allow;
    allow.allowDeletions = true;
    SyncRunOptions keep;
    keep.keepTables = {"people"};
    const Case cases[] = {
        {70, {}, true, 0},       // 30 of 100: above a quarter and above 20
        {80, {}, false, 20},     // 20: not above the floor
        {70, allow, false, 30},  // confirmed
        {0, keep, false, 0},     // the table's file was unreadable: it only looks empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        service.requests.clear();
        // Each case starts again from the agreed state, but deletions pushed by an earlier case
        // stay on the service.
        SyncRunResult r = run(people(c.kept), agreed.state, c.options);
        EXPECT_EQ(!r.heldDeletions.empty(), c.held);
        EXPECT_EQ(r.error.has_value(), c.held);
        EXPECT_EQ(r.pushed, c.pushed);
        if (c.held) {
            EXPECT_EQ(r.heldDeletions[0].count, 30u);
            EXPECT_EQ(r.state.shadow.size(), 100u);  // everything kept for the next try
        }
    }
}

TEST_F(SyncRunTest, AServiceThatWentBackwardsGetsThisDevicesCopyAgain) {
    SyncRunResult first = run(people(5), freshState());
    LocalView more = people(8);
    SyncRunResult second = run(more, first.state);
    // Five items and then three more give positions 1 to 8. After the rollback the service ends at
    // 5, behind this cursor, and that reveals the loss.
    ASSERT_EQ(second.state.cursor, 8);
    service.rollBackTo(5);  // an old backup of the service's database
    service.requests.clear();
    SyncRunResult third = run(more, second.state);
    ASSERT_FALSE(third.error);
    EXPECT_TRUE(third.serverLostChanges);
    EXPECT_EQ(third.applied, 0u);
    // The whole view goes up again, not just the three records the service lost.
    EXPECT_EQ(pushSizes(), (std::vector<size_t>{8}));
    EXPECT_EQ(service.items.size(), 8u);
}

TEST_F(SyncRunTest, AnotherVerifierTurnsSyncOffAndDamagedItemsAreSkipped) {
    remotePut("people/p1", R"({"name":"A"})");
    // Sealed under other keys, so this device cannot open it. The run must pass over it and still
    // apply p1.
    service.items["junk"] = {"junk", 1, false, SyncCrypto::sealText(randomKeys(), "x"),
                             ++service.seq};
    SyncRunResult ok = run(people(0), freshState());
    EXPECT_EQ(ok.applied, 1u);

    // The verifier saved in the device's state no longer equals the service's, which a run takes
    // as a changed password.
    service.state->verifier = SyncCrypto::makeVerifier(randomKeys());
    SyncRunResult r = run(people(0), ok.state);
    EXPECT_TRUE(r.passwordChanged);
    EXPECT_EQ(r.error, std::string(kPasswordChangedMessage));
}

TEST_F(SyncRunTest, APullThatDoesNotMoveForwardEnds) {
    // "more" for ever, with a "seq" that does not pass "since", or with none.
    for (const char* answer :
         {R"({"items":[],"seq":5,"more":true})", R"({"items":[],"more":true})"}) {
        SCOPED_TRACE(answer);
        service.requests.clear();
        service.intercept = [&](const std::string& endpoint,
                                const Value&) -> std::optional<HttpResponse> {
            if (endpoint == "pull") return HttpResponse{200, answer};
            return std::nullopt;
        };
        SyncState state = freshState();
        // Equal to the "seq" of the first answer, so a loop that trusted "more" alone would ask
        // from the same place without end.
        state.cursor = 5;
        state.joined = true;
        SyncRunResult r = run(people(0), state);
        EXPECT_LE(service.count("pull"), 2u);
    }
}

TEST_F(SyncRunTest, RemoteChangesApplyByTheirKind) {
    ManualClock clock;
    AppDefinition definition = testDefinition();
    RecordStore store(clock);
    store.setCounter("people", 5);
    store.setCounter("orders", 9);
    auto kept = makeRecord();
    kept->table = "people";
    kept->id = "edited-meanwhile";
    kept->values.set("name", "Local");
    // The snapshot must be taken before putRecord. The record is then in the store but not in the
    // snapshot, which marks it as edited meanwhile and keeps the local text.
    RecordStore before = store;
    store.putRecord(kept);
    store.takeChanges();
    applyRemoteChanges(definition,
                       {{"people/p1", R"({"name":"New","id":"ignored"})"},
                        {"_counters/all", R"({"people":7,"orders":3.9,"tests":2.7,"huge":1e300})"},
                        {"_settings/all", R"({"currency":"EUR"})"},
                        {"ghosts/g", R"({"name":"x"})"},
                        {"people/edited-meanwhile", R"({"name":"Remote"})"},
                        {"noslash", "{}"},
                        {"/x", "{}"}},
                       store, &before);
    ASSERT_TRUE(store.getRecord("people", "p1"));
    EXPECT_EQ(textOf(*store.getRecord("people", "p1"), "name"), "New");
    // The id comes from the key; the one inside the JSON is dropped.
    EXPECT_FALSE(store.getRecord("people", "p1")->values.contains("id"));
    EXPECT_EQ(store.counter("people"), 7);
    EXPECT_EQ(store.counter("orders"), 9);  // counters never go down
    // Fractions are cut off, so 2.7 gives 2. The value 1e300 fits no integer counter and leaves
    // "huge" unset.
    EXPECT_EQ(store.counter("tests"), 2);
    EXPECT_FALSE(store.counter("huge"));
    EXPECT_EQ(store.settings().get("currency").asText(), "EUR");
    // The unknown table "ghosts" must not be added to the store.
    EXPECT_TRUE(store.tableKeys().size() <= definition.tables.size());
    EXPECT_EQ(textOf(*store.getRecord("people", "edited-meanwhile"), "name"), "Local");
    // A change without text deletes the record.
    applyRemoteChanges(definition, {{"people/p1", std::nullopt}}, store);
    EXPECT_FALSE(store.getRecord("people", "p1"));
}

}  // namespace
}  // namespace medora::testing
