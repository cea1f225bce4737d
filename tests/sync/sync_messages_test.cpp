/*
 * Exercises both ends of the sync protocol on JSON text: what the client's writers produce goes
 * through the server's readers, and answers go the other way. The two sides treat bad input
 * differently. Server readers refuse it and return a Parsed with an error sentence, while client
 * readers fall back to defaults, apart from key derivation settings, which throw SyncError when
 * they are too low. Exact strings pin the written form, and tables of malformed input pin the
 * refusals.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "sync/sync_error.h"
#include "sync/sync_messages.h"

namespace medora {
namespace {

// The device name has 24 characters from the URL-safe alphabet. The malformed rows further down
// show that a short name or one with a slash is refused.
const SyncCredential kCredential{"acct-key", "abcdefghijklmnopqrstuvwx", "diagnostic-medora"};
// 64 lowercase hex digits, the shape of a blinded record key.
const std::string kK(64, 'a');

// A mistyped literal is recorded as a failure with its text, and the null Value returned lets the
// test run on.
Value json(std::string_view text) {
    std::optional<Value> v = readJson(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : Value();
}

// A sealed blob shape that the server accepts (it never opens blobs).
std::string blob() {
    // 28 bytes is the smallest blob there can be, 12 of nonce and 16 of tag around an empty text.
    return SyncCrypto::base64(Bytes(28, 7));
}

TEST(SyncMessages, RequestsPutTheCredentialFirstAndMembersInOrder) {
    // The requests are compared as whole strings, so a change in member order fails as well as a
    // change in content.
    const std::string cred =
        R"("account":"acct-key","device":"abcdefghijklmnopqrstuvwx","app":"diagnostic-medora")";
    EXPECT_EQ(writeStateRequest(kCredential), "{" + cred + "}");
    EXPECT_EQ(writePullRequest(kCredential, 42), "{" + cred + ",\"since\":42}");
    InitRequest init{"AAAAAAAAAAAAAAAAAAAAAA==", "VERIFIER", true, KdfParams{}};
    // With the default count the "kdf" member is left out, and a reader takes its absence to mean
    // that same count of 60000.
    EXPECT_EQ(
        writeInitRequest(kCredential, init),
        "{" + cred + R"(,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","verifier":"VERIFIER","reset":true})");
    // A stronger setting, once introduced, travels as "kdf".
    init.kdf.iterations = 600000;
    EXPECT_EQ(writeInitRequest(kCredential, init),
              "{" + cred +
                  R"(,"salt":"AAAAAAAAAAAAAAAAAAAAAA==","verifier":"VERIFIER","reset":true,)" +
                  R"("kdf":{"alg":"pbkdf2-sha256","iter":600000}})");
    // The writer does not check its input: "k1" and "B" go out as they are, though the server's
    // reader would refuse both.
    EXPECT_EQ(writePushRequest(kCredential, {{"k1", 7, true, "B"}}),
              "{" + cred + R"(,"items":[{"k":"k1","rev":7,"del":true,"blob":"B"}]})");
}

TEST(SyncMessages, ServerReadsWhatTheClientWrites) {
    // The same key appears twice on purpose. The reader keeps both entries in their order and
    // leaves it to the caller to let the later one win.
    Value request =
        json(writePushRequest(kCredential, {{kK, 1, false, blob()}, {kK, 2, true, blob()}}));
    Parsed<SyncCredential> cred = readCredential(request);
    ASSERT_TRUE(cred) << cred.error();
    EXPECT_EQ(cred->account, "acct-key");
    EXPECT_EQ(cred->device, kCredential.device);
    Parsed<std::vector<PushItem>> items = readPushRequest(request);
    ASSERT_TRUE(items) << items.error();
    EXPECT_EQ(*items, (std::vector<PushItem>{{kK, 1, false, blob()}, {kK, 2, true, blob()}}));

    InitRequest init{SyncCrypto::base64(Bytes(16, 1)), blob(), true, KdfParams{}};
    Parsed<InitRequest> readInit = readInitRequest(json(writeInitRequest(kCredential, init)));
    ASSERT_TRUE(readInit) << readInit.error();
    EXPECT_TRUE(readInit->reset);
    // The writer left "kdf" out, so this value comes from the reader's default and not from the
    // text.
    EXPECT_EQ(readInit->kdf.iterations, 60000);
    EXPECT_EQ(*readPullRequest(json(writePullRequest(kCredential, 9))), 9);
}

TEST(SyncMessages, ServerRefusesMalformedCredentials) {
    // After the array, each row departs from a good credential in one place: a member missing,
    // empty, of the wrong type, too short or with characters that are not allowed.
    const char* bad[] = {
        R"([])",
        R"({"device":"abcdefghijklmnopqrstuvwx","app":"diagnostic-medora"})",
        R"({"account":"","device":"abcdefghijklmnopqrstuvwx","app":"diagnostic-medora"})",
        R"({"account":7,"device":"abcdefghijklmnopqrstuvwx","app":"diagnostic-medora"})",
        R"({"account":"a","device":"short","app":"diagnostic-medora"})",
        R"({"account":"a","device":"abcdefghijklmnopqrstuv/x","app":"diagnostic-medora"})",
        R"({"account":"a","device":"abcdefghijklmnopqrstuvwx"})",
        R"({"account":"a","device":"abcdefghijklmnopqrstuvwx","app":"../etc"})",
    };
    for (const char* text : bad) EXPECT_FALSE(readCredential(json(text))) << text;
    // Shows that one-character account and app names are fine, so the rows above fail for their
    // own fault and not for their short values.
    EXPECT_TRUE(
        readCredential(json(R"({"account":"a","device":"abcdefghijklmnopqrstuvwx","app":"x"})")));
}

TEST(SyncMessages, ServerRefusesMalformedPushes) {
    auto push = [](const std::string& items) { return json(R"({"items":)" + items + "}"); };
    const std::string b = "\"" + blob() + "\"";
    const std::string k = "\"" + kK + "\"";
    // Each row but the first and the last breaks one member of an otherwise good item. 27 bytes is
    // one short of the smallest blob, and kMaxBlobChars bytes pass the limit once encoded, because
    // base64 adds a third. A `del` of 0 is refused since numbers do not count as booleans.
    const std::string bad[] = {
        "{}",
        "[{\"k\":\"ABC\",\"rev\":1,\"del\":false,\"blob\":" + b + "}]",
        "[{\"k\":\"" + std::string(64, 'A') + "\",\"rev\":1,\"del\":false,\"blob\":" + b + "}]",
        "[{\"k\":" + k + ",\"rev\":-1,\"del\":false,\"blob\":" + b + "}]",
        "[{\"k\":" + k + ",\"rev\":1.5,\"del\":false,\"blob\":" + b + "}]",
        "[{\"k\":" + k + ",\"rev\":1,\"del\":0,\"blob\":" + b + "}]",
        "[{\"k\":" + k + ",\"rev\":1,\"del\":false}]",
        "[{\"k\":" + k + ",\"rev\":1,\"del\":false,\"blob\":\"not base64!\"}]",
        "[{\"k\":" + k + ",\"rev\":1,\"del\":false,\"blob\":\"" + SyncCrypto::base64(Bytes(27, 1)) +
            "\"}]",
        "[{\"k\":" + k + ",\"rev\":1,\"del\":false,\"blob\":\"" +
            SyncCrypto::base64(Bytes(kMaxBlobChars, 1)) + "\"}]",
        "[7]",
    };
    for (const std::string& items : bad) {
        // This row means a request with no "items" member at all, so it must not go through the
        // wrapper that would add one.
        if (items == "{}") {
            EXPECT_FALSE(readPushRequest(json("{}")));
            continue;
        }
        // One row carries a blob beyond the size limit, so the failure message shows only the
        // start.
        EXPECT_FALSE(readPushRequest(push(items))) << items.substr(0, 120);
    }
    std::string many = "[";
    // The bound is inclusive, which makes 151 items where 150 are allowed. Every item is good by
    // itself and repeated keys are accepted, so only the count can cause the refusal.
    for (size_t i = 0; i <= kMaxPushItems; ++i) {
        many += (i ? "," : "") + ("{\"k\":" + k + ",\"rev\":1,\"del\":false,\"blob\":" + b + "}");
    }
    Parsed<std::vector<PushItem>> tooMany = readPushRequest(push(many + "]"));
    EXPECT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error(), "A push holds at most 150 items.");
}

TEST(SyncMessages, ServerRefusesMalformedInitAndPull) {
    const std::string v = "\"" + blob() + "\"";
    const std::string salt = "\"" + SyncCrypto::base64(Bytes(16, 3)) + "\"";
    // Each row has one fault. "AAAA" decodes to 3 bytes, too few for a salt of 16 or for a
    // verifier, which needs at least 28, and a count of 1000 lies below the floor of 60000.
    const std::string bad[] = {
        R"({"verifier":)" + v + "}",
        R"({"salt":"AAAA","verifier":)" + v + "}",
        R"({"salt":)" + salt + "}",
        R"({"salt":)" + salt + R"(,"verifier":"AAAA"})",
        R"({"salt":)" + salt + R"(,"verifier":)" + v + R"(,"reset":"yes"})",
        R"({"salt":)" + salt + R"(,"verifier":)" + v +
            R"(,"kdf":{"alg":"pbkdf2-sha256","iter":1000}})",
    };
    for (const std::string& text : bad) EXPECT_FALSE(readInitRequest(json(text))) << text;
    Parsed<InitRequest> legacy =
        readInitRequest(json(R"({"salt":)" + salt + R"(,"verifier":)" + v + "}"));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->kdf.iterations, kLegacyKdfIterations);
    EXPECT_FALSE(legacy->reset);

    // No "since" means from the beginning, as for a device that has not pulled yet. A value that
    // is present must be a whole number and not negative; it is not quietly read as 0.
    EXPECT_EQ(*readPullRequest(json("{}")), 0);
    for (const char* text : {R"({"since":-1})", R"({"since":"3"})", R"({"since":1.5})"}) {
        EXPECT_FALSE(readPullRequest(json(text))) << text;
    }
}

TEST(SyncMessages, ClientReadsAnswersLeniently) {
    PullAnswer empty = readPullAnswer(json("{}"));
    EXPECT_TRUE(empty.items.empty());
    // An unset number stays distinct from 0, so the client can tell a missing position from the
    // start of the sequence.
    EXPECT_FALSE(empty.seq);
    EXPECT_FALSE(empty.more);
    EXPECT_FALSE(empty.verifier);

    PullAnswer pulled =
        readPullAnswer(json(writePullAnswer({{"B1", false}, {"B2", true}}, 12, true, "V")));
    EXPECT_EQ(pulled.items, (std::vector<PulledItem>{{"B1", false}, {"B2", true}}));
    EXPECT_EQ(pulled.seq, 12);
    EXPECT_TRUE(pulled.more);
    EXPECT_EQ(pulled.verifier, "V");
    // A value of the wrong type counts as missing. The text "true" is therefore no request to
    // fetch another page.
    EXPECT_FALSE(readPullAnswer(json(R"({"more":"true","seq":"3"})")).more);

    PushAnswer push = readPushAnswer(json(writePushAnswer({"k1", "k2"}, 10)));
    EXPECT_EQ(push.accepted, (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(push.seq, 10);
    EXPECT_FALSE(readPushAnswer(json(R"({"accepted":"k1"})")).seq);
}

TEST(SyncMessages, StateAnswerCarriesKdfAndIsCheckedOnTheClient) {
    // Salt and verifier are carried as plain strings and not decoded here, which is why these
    // short words survive the round trip.
    StateAnswer stored{true, "SALT", "VER", KdfParams{"pbkdf2-sha256", 600000}};
    StateAnswer read = readStateAnswer(json(writeStateAnswer(stored)));
    EXPECT_TRUE(read.ready);
    EXPECT_EQ(read.salt, "SALT");
    EXPECT_EQ(read.verifier, "VER");
    EXPECT_EQ(read.kdf.iterations, 600000);
    // nullopt stands for a service that has no copy yet, and the answer then has no other members.
    EXPECT_EQ(writeStateAnswer(std::nullopt), R"({"ready":false})");
    EXPECT_FALSE(readStateAnswer(json(R"({"ready":"yes"})")).ready);
    // A ready copy without "kdf" was made with the legacy count.
    EXPECT_EQ(readStateAnswer(json(R"({"ready":true,"salt":"S","verifier":"V"})")).kdf.iterations,
              60000);
    // This is where leniency ends: falling back to a default would hide the low count, and
    // accepting it would let the service lower the cost of the derivation.
    EXPECT_THROW(
        readStateAnswer(json(R"({"ready":true,"kdf":{"alg":"pbkdf2-sha256","iter":1000}})")),
        SyncError);
}

TEST(SyncMessages, ErrorSentenceOrStatusFallback) {
    EXPECT_EQ(errorMessageOf(json(writeErrorAnswer("Too many requests.")), 429),
              "Too many requests.");
    // The status number is used only when the answer holds no error of its own. A number given as
    // the error is turned into text, so 12 becomes "12" and the 500 is not shown.
    EXPECT_EQ(errorMessageOf(json("{}"), 500), "Sync failed (500).");
    EXPECT_EQ(errorMessageOf(json(R"({"error":12})"), 500), "12");
}

}  // namespace
}  // namespace medora
