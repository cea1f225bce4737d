/*
 * Checks key derivation, sealing, blinding, digests and encodings against fixed values, round
 * trips and deliberately damaged input. Cases that seal or open text share keysA(), which is
 * derived from saltA() on first use; those that need foreign keys derive their own. Two kinds of
 * refusal appear: opening and decoding answer an empty optional, while the password and derivation
 * parameter checks throw SyncError with a sentence for the user.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "sync/sync_crypto.h"
#include "sync/sync_error.h"

namespace medora {
namespace {

// Derivation is slow by design; tests derive with the legacy count once per salt.
const KdfParams kLegacy{"pbkdf2-sha256", kLegacyKdfIterations};

// A local static is built on first call, so keysA() can rely on it whatever runs first.
const Bytes& saltA() {
    static const Bytes salt(16, 0xA5);
    return salt;
}
// Handed out by reference and shared between tests, so the derivation cost is paid once per
// process.
const SyncKeys& keysA() {
    static const SyncKeys keys = SyncCrypto::deriveSyncKeys("correct horse", saltA(), kLegacy);
    return keys;
}

TEST(SyncCrypto, DerivationMatchesPbkdf2ReferenceVector) {
    // RFC 7914 section 11: PBKDF2-HMAC-SHA256("passwd", "salt", 1, 64).
    SyncKeys keys = SyncCrypto::deriveSyncKeys("passwd", asBytes("salt"), {"pbkdf2-sha256", 1});
    // The derivation yields 64 bytes: the first 32 become the content key and the last 32 the
    // blinding key. Swapping the halves would leave existing blobs unreadable and existing record
    // keys unmatched.
    EXPECT_EQ(SyncCrypto::hex(keys.contentKey),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    EXPECT_EQ(SyncCrypto::hex(keys.blindingKey),
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // The iteration count reaches the derivation (computed with another PBKDF2 implementation).
    EXPECT_EQ(SyncCrypto::hex(keysA().contentKey) + SyncCrypto::hex(keysA().blindingKey),
              "30273f5dcd79e116e6a545cb7c3b387e7e58a9b0fe5646debb8b00d58da81236"
              "d0bb2da4ff95c2578b69605479a8a43d6fe2d5cd98707559552143d0c9c879b1");
}

TEST(SyncCrypto, SameTextSealsTwiceDifferentlyAndBothOpen) {
    const std::string text = "{\"key\":\"patients/p1\",\"json\":\"{\\\"name\\\":\\\"Ayşe\\\"}\"}";
    std::string a = SyncCrypto::sealText(keysA(), text);
    std::string b = SyncCrypto::sealText(keysA(), text);
    EXPECT_NE(a, b);
    // Sixteen base64 characters hold exactly 12 bytes, which is the whole nonce and nothing after
    // it.
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));  // the nonces differ
    EXPECT_EQ(SyncCrypto::openBlob(keysA(), a), text);
    EXPECT_EQ(SyncCrypto::openBlob(keysA(), b), text);
    // Nonce and tag around a ciphertext as long as the text.
    EXPECT_EQ(SyncCrypto::fromBase64(a)->size(), 12 + text.size() + 16);
}

TEST(SyncCrypto, AnyAlteredByteOpensToNothing) {
    std::string blob = SyncCrypto::sealText(keysA(), "result 5.4 mmol/L");
    Bytes bytes = *SyncCrypto::fromBase64(blob);
    // The 17 bytes of text make a blob of 45 bytes, so the loop passes through nonce, ciphertext
    // and tag alike. Flipping the lowest and the highest bit of each gives 90 altered blobs, and
    // none may open.
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (uint8_t flip : {0x01, 0x80}) {
            Bytes altered = bytes;
            altered[i] ^= flip;
            EXPECT_FALSE(SyncCrypto::openBlob(keysA(), SyncCrypto::base64(altered)))
                << "byte " << i;
        }
    }
    // Dropping the last byte cuts into the tag. The base64 is made anew, so the refusal comes from
    // the content and not from a broken encoding.
    Bytes shorter(bytes.begin(), bytes.end() - 1);
    EXPECT_FALSE(SyncCrypto::openBlob(keysA(), SyncCrypto::base64(shorter)));
}

TEST(SyncCrypto, BlobUnderAnotherPasswordOrSaltOpensToNothing) {
    std::string blob = SyncCrypto::sealText(keysA(), "x");
    Bytes otherSalt(16, 0x5A);
    // The password differs by one added character, and the other set of keys by its salt alone, so
    // each input is shown to matter by itself.
    SyncKeys otherPassword = SyncCrypto::deriveSyncKeys("correct horse!", saltA(), kLegacy);
    SyncKeys otherSaltKeys = SyncCrypto::deriveSyncKeys("correct horse", otherSalt, kLegacy);
    EXPECT_FALSE(SyncCrypto::openBlob(otherPassword, blob));
    EXPECT_FALSE(SyncCrypto::openBlob(otherSaltKeys, blob));
    // Unrelated keys: no half is shared.
    EXPECT_NE(otherSaltKeys.contentKey, keysA().contentKey);
    EXPECT_NE(otherSaltKeys.blindingKey, keysA().blindingKey);
}

TEST(SyncCrypto, TwentySevenBytesOpenToNothingTwentyEightWithAValidTagToEmptyText) {
    std::string empty = SyncCrypto::sealText(keysA(), "");
    // 12 bytes of nonce, no ciphertext and 16 of tag make 28 bytes, which base64 rounds up to ten
    // groups of four characters.
    EXPECT_EQ(empty.size(), 40u);
    EXPECT_EQ(SyncCrypto::fromBase64(empty)->size(), 28u);
    // An empty text that opened is a filled optional holding "", which callers must keep apart
    // from the empty optional of a failure.
    EXPECT_EQ(SyncCrypto::openBlob(keysA(), empty), std::string());
    Bytes bytes = *SyncCrypto::fromBase64(empty);
    bytes.pop_back();
    EXPECT_FALSE(SyncCrypto::openBlob(keysA(), SyncCrypto::base64(bytes)));
    // Long enough to pass a length check, so here it is the tag that has to fail.
    EXPECT_FALSE(SyncCrypto::openBlob(keysA(), SyncCrypto::base64(Bytes(28, 0))));
}

TEST(SyncCrypto, NonBase64OrNonUtf8OpensToNothing) {
    std::string good = SyncCrypto::sealText(keysA(), "abc");
    // The blob has 31 bytes, so its base64 ends in two fill signs. Cutting one character therefore
    // loses no data, yet the text must still be refused, as must added blanks, a foreign character
    // and a line break in the middle.
    for (std::string bad :
         {good + " ", " " + good, good.substr(0, good.size() - 1),
          std::string("!") + good.substr(1), good.substr(0, 20) + "\n" + good.substr(20)}) {
        EXPECT_FALSE(SyncCrypto::openBlob(keysA(), bad)) << bad;
    }
    // Both blobs carry a valid tag, so the refusal comes from checking the opened text. C3 needs a
    // continuation byte and 28 is none; ED A0 80 would encode a lone surrogate, which UTF-8
    // forbids.
    EXPECT_FALSE(SyncCrypto::openBlob(keysA(), SyncCrypto::sealText(keysA(), "\xC3\x28")));
    EXPECT_FALSE(SyncCrypto::openBlob(keysA(), SyncCrypto::sealText(keysA(), "\xED\xA0\x80")));
}

TEST(SyncCrypto, TwoDevicesWithPasswordAndSaltAgree) {
    SyncKeys second = SyncCrypto::deriveSyncKeys("correct horse", saltA(), kLegacy);
    EXPECT_EQ(second, keysA());
    // Devices find each other's version of a record by its blinded key alone. If two devices
    // blinded one key differently, the service would hold the record twice.
    for (std::string key : {"orders/h58oqz28000", "patients/Zoë-Ωμέγα", "_counters/all"}) {
        EXPECT_EQ(SyncCrypto::blindRecordKey(second, key),
                  SyncCrypto::blindRecordKey(keysA(), key));
    }
    // Tried in both directions, since either device may be the one that made the verifier the
    // other has to check.
    EXPECT_TRUE(SyncCrypto::verifierMatches(second, SyncCrypto::makeVerifier(keysA())));
    EXPECT_TRUE(SyncCrypto::verifierMatches(keysA(), SyncCrypto::makeVerifier(second)));
}

TEST(SyncCrypto, BlindsNonAsciiKeysOverTheirUtf8Bytes) {
    SyncKeys keys;  // an all-zero blinding key, so the value can be checked elsewhere
    // In UTF-8 the last letter is the two bytes C3 AB. Blinding over another encoding would file
    // the same record under a different key.
    std::string blinded = SyncCrypto::blindRecordKey(keys, "patients/Zo\u00EB");
    EXPECT_EQ(blinded, "ef57b480e0cfd6ee1f4337b659de1d26cd997e49cae3137259567194b1ab9095");
    EXPECT_NE(blinded, SyncCrypto::blindRecordKey(keys, "patients/Zoe"));
    EXPECT_NE(blinded, SyncCrypto::blindRecordKey(keys, "patients/Zo\xEB"));  // Latin-1 bytes
}

TEST(SyncCrypto, ContentDigestIsLowercaseSha1) {
    EXPECT_EQ(SyncCrypto::contentDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Empty content has a digest like any other and is not a special case.
    EXPECT_EQ(SyncCrypto::contentDigest(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SyncCrypto, CheckTextIsTwentyOneAsciiCharacters) {
    // The length is fixed because the text is part of the format: verifiers already stored would
    // stop matching if it changed. The similar text tried below has only 20 characters.
    EXPECT_EQ(kSyncCheckText.size(), 21u);
    for (char c : kSyncCheckText) EXPECT_TRUE(c > 0x20 && c < 0x7F);
    SyncKeys other = SyncCrypto::deriveSyncKeys("another password", saltA(), kLegacy);
    EXPECT_FALSE(SyncCrypto::verifierMatches(other, SyncCrypto::makeVerifier(keysA())));
    // A blob of another text under the right keys is no verifier.
    EXPECT_FALSE(SyncCrypto::verifierMatches(
        keysA(), SyncCrypto::sealText(keysA(), "medora-sync-check-v1")));
}

TEST(SyncCrypto, PasswordLengthCountsUtf16Units) {
    struct Case {
        const char* password;
        bool accepted;
    };
    // The rows tell UTF-16 units from other ways of counting. Three emoji are 12 bytes but 6
    // units, so counting bytes would wrongly accept them; four are 4 code points but 8 units, so
    // counting code points would wrongly refuse them.
    const Case cases[] = {
        {"1234567", false},
        {"12345678", true},
        {"äöüßéèê", false},  // 7 two-byte characters: 14 bytes, 7 units
        {"äöüßéèêë", true},
        {"😀😀😀", false},             // 3 supplementary characters: 6 units
        {"😀😀😀😀", true},             // 8 units, only 4 code points
        {"日本語のパスワ", false},  // 7 three-byte characters
    };
    for (const Case& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(SyncCrypto::checkPasswordLength(c.password)) << c.password;
        } else {
            try {
                SyncCrypto::checkPasswordLength(c.password);
                // Reached only when nothing was thrown. It records the failure and lets the
                // remaining rows run.
                ADD_FAILURE() << c.password;
            } catch (const SyncError& e) {
                EXPECT_STREQ(e.what(), "Use at least 8 characters.");
            }
        }
    }
}

TEST(SyncCrypto, KdfParametersFromTheServiceAreCheckedAgainstTheFloor) {
    struct Case {
        const char* json;  // the "kdf" member; nullptr when absent
        std::optional<int64_t> iterations;
    };
    // The floor is 60000 inclusive: 60000 passes and 59999 does not. The count must be a JSON
    // integer, so 600000.0 and "600000" are refused, and there is an upper bound too, which
    // 100000000000 exceeds. Only a missing member means the legacy count; a member that is present
    // but null or incomplete is refused.
    const Case cases[] = {
        {nullptr, 60000},
        {R"({"alg":"pbkdf2-sha256","iter":600000})", 600000},
        {R"({"alg":"pbkdf2-sha256","iter":60000})", 60000},
        {R"({"alg":"pbkdf2-sha256","iter":59999})", std::nullopt},
        {R"({"alg":"pbkdf2-sha256","iter":1})", std::nullopt},
        {R"({"alg":"pbkdf2-sha256","iter":-600000})", std::nullopt},
        {R"({"alg":"pbkdf2-sha256","iter":600000.0})", std::nullopt},
        {R"({"alg":"pbkdf2-sha256","iter":"600000"})", std::nullopt},
        {R"({"alg":"pbkdf2-sha256","iter":100000000000})", std::nullopt},
        {R"({"alg":"pbkdf2-sha1","iter":600000})", std::nullopt},
        {R"({"alg":"argon2id","iter":600000})", std::nullopt},
        {R"({"iter":600000})", std::nullopt},
        {R"({"alg":"pbkdf2-sha256"})", std::nullopt},
        {R"(null)", std::nullopt},
        {R"("pbkdf2-sha256")", std::nullopt},
    };
    for (const Case& c : cases) {
        // Reading the text "null" gives a filled optional holding a null Value, so `given` still
        // points at something. That keeps the null row apart from the absent one, where the
        // pointer itself is null.
        std::optional<Value> member = c.json ? readJson(std::string_view(c.json)) : std::nullopt;
        const Value* given = member ? &*member : nullptr;
        if (c.iterations) {
            EXPECT_EQ(KdfParams::fromServiceAnswer(given).iterations, *c.iterations)
                << (c.json ? c.json : "absent");
        } else {
            try {
                KdfParams::fromServiceAnswer(given);
                ADD_FAILURE() << c.json;
            } catch (const SyncError& e) {
                EXPECT_EQ(e.what(), kWeakKdfMessage) << c.json;
            }
        }
    }
    // Fixes both the default count and the member order of the written form.
    EXPECT_EQ(writeJson(KdfParams{}.toValue()), R"({"alg":"pbkdf2-sha256","iter":60000})");
}

TEST(SyncCrypto, Base64IsStrict) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Strict decoding leaves one accepted text for each byte string. "Zg==" and "Zh==" differ only
    // in the four bits that one byte leaves over, so a lenient decoder would read both as "f";
    // only the form with those bits zero is accepted.
    const Case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zg", std::nullopt},    // no fill
        {"Zh==", std::nullopt},  // leftover bits set
        {"Zm9=", std::nullopt},
        {"Zg=A", std::nullopt},  // fill inside
        {"Z===", std::nullopt},
        {"====", std::nullopt},
        {"Zm9v\n", std::nullopt},
        {"Zm-v", std::nullopt},  // URL alphabet
        {"Zm_v", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Bytes> got = SyncCrypto::fromBase64(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes);
            // Encoding again must give back the very same text, which shows that the accepted rows
            // are in their only valid form.
            EXPECT_EQ(SyncCrypto::base64(*got), c.text);
        }
    }
    // Covers each byte value once. As 256 is one more than a multiple of three, the round trip
    // also passes through a two-sign fill.
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(SyncCrypto::fromBase64(SyncCrypto::base64(all)), all);
    // FB FF splits into the six-bit groups 62, 63 and 60, so this short value reaches both
    // characters that differ from the standard alphabet and would normally need a fill sign.
    EXPECT_EQ(SyncCrypto::base64UrlNoFill(Bytes{0xFB, 0xFF}), "-_8");
    EXPECT_EQ(SyncCrypto::base64UrlNoFill(SyncCrypto::randomBytes(24)).size(), 32u);
}

TEST(SyncCrypto, ConstantTimeEqualComparesWholeValues) {
    auto a = SyncCrypto::sha256("key one");
    auto b = SyncCrypto::sha256("key two");
    EXPECT_TRUE(SyncCrypto::constantTimeEqual(a, SyncCrypto::sha256("key one")));
    EXPECT_FALSE(SyncCrypto::constantTimeEqual(a, b));
    // The 31 bytes agree with the start of `a`, so only the length tells the two apart. Comparing
    // just the shared part would wrongly report them equal.
    EXPECT_FALSE(SyncCrypto::constantTimeEqual(a, ByteView(a.data(), 31)));
    EXPECT_EQ(SyncCrypto::hex(SyncCrypto::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace medora
