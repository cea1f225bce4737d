/*
 * Pins down the text that values are stored as and what reading it back gives. Most cases go
 * through writeJson and readJson in one or both directions, comparing exact text, since integers,
 * reals and key order must all survive the trip. The rest cover what that rests on: how numbers
 * turn into text, how ValueMap keeps its order, how strictly decimals are parsed, and that the
 * size counted in advance equals the size written. The tests share no data and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/json.h"
#include "base/value.h"

namespace medora {
namespace {

TEST(Json, WritesTheStorageLayout) {
    ValueMap order;
    order.set("id", "h58oqz28000");
    order.set("patient", "p1");
    order.set("discount", 0);
    // An integer zero is written as 0, while the real 900 below keeps its ".0"; that is how the
    // reader tells the two types apart later.
    order.set("paid", 900.0);
    order.set("low", Value());
    order.set("name", "Ayşe Çelik — 血液");
    order.set("note", "a \"quoted\"\\ line\nnext\ttab\x01");
    order.set("ok", true);
    order.set("list", ValueList{1, 2.5, "x"});
    // Keys come out in the order they were set. Text beyond ASCII is written as it is; only
    // quotes, backslashes and control characters are escaped.
    EXPECT_EQ(
        writeJson(Value(order)),
        "{\"id\":\"h58oqz28000\",\"patient\":\"p1\",\"discount\":0,\"paid\":900.0,\"low\":null,"
        "\"name\":\"Ayşe Çelik — 血液\",\"note\":\"a \\\"quoted\\\"\\\\ line\\nnext\\ttab\\u0001\","
        "\"ok\":true,\"list\":[1,2.5,\"x\"]}");
}

TEST(Json, RoundTripKeepsIntegersRealsOrderAndText) {
    const std::string text =
        "{\"b\":1,\"a\":1.0,\"c\":-0.5,\"d\":1e300,\"e\":null,\"f\":\"\\u00e9\\ud83d\\ude00/\","
        "\"g\":[{},[]],\"h\":9007199254740993,\"i\":12345678901234567890}";
    auto v = readJson(text);
    ASSERT_TRUE(v);
    const ValueMap& m = v->asMap();
    EXPECT_TRUE(m.get("b").isInt());
    EXPECT_TRUE(m.get("a").isReal());
    EXPECT_EQ(m.get("f").asText(), "é😀/");
    // This is 2^53 + 1, which a double cannot hold: read through one, it would come back as
    // 9007199254740992.
    EXPECT_EQ(m.get("h").asInt(), 9007199254740993LL);
    EXPECT_TRUE(m.get("i").isReal());  // beyond 64 bits
    std::vector<std::string> keys;
    for (const auto& [k, _] : m) keys.push_back(k.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c", "d", "e", "f", "g", "h", "i"}));
    // The escapes for é and the emoji's surrogate pair come back as plain UTF-8. The value of "i"
    // is written with the shortest digits that give the same double, padded with zeros.
    EXPECT_EQ(writeJson(*v),
              "{\"b\":1,\"a\":1.0,\"c\":-0.5,\"d\":1e+300,\"e\":null,\"f\":\"é😀/\",\"g\":[{},[]],"
              "\"h\":9007199254740993,\"i\":12345678901234567000.0}");
    EXPECT_EQ(readJson(writeJson(*v)), v);
}

// Among them a comma before a closing bracket, text after the end of the value, single quotes and
// a byte that is not UTF-8. The result is empty; nothing is read in part.
TEST(Json, InvalidTextsYieldNothing) {
    for (const char* bad :
         {"", "{", "[1,]", "{\"a\":1,}", "nul", "{\"a\" 1}", "[1] x", "\"\xff\"", "'a'"})
        EXPECT_FALSE(readJson(std::string(bad))) << bad;
}

// A real keeps a decimal point so it does not pass for an integer. Very large and very small ones
// switch to an exponent: 0.000001 is still written out, 1.5e-7 is not.
TEST(Value, TextOfNumbers) {
    struct Case {
        Value v;
        const char* text;
    } cases[] = {
        {Value(300), "300"},
        {Value(300.0), "300.0"},
        {Value(0.6), "0.6"},
        {Value(12.5), "12.5"},
        {Value(1000000.0), "1000000.0"},
        {Value(0.1 + 0.2), "0.30000000000000004"},
        {Value(1e21), "1e+21"},
        {Value(1.5e-7), "1.5e-7"},
        {Value(0.000001), "0.000001"},
        {Value(-2.0), "-2.0"},
        {Value(true), "true"},
        {Value(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.toText(), c.text);
}

TEST(ValueMap, ReplacedKeyKeepsItsPlaceEvenWhenIndexed) {
    ValueMap m;
    for (int i = 0; i < 100; ++i) m.set("k" + std::to_string(i), i);
    m.set("k5", "five");
    EXPECT_EQ(m[5].key, "k5");
    EXPECT_EQ(m.get("k5").asText(), "five");
    EXPECT_EQ(m.get("k99").asInt(), 99);
    // Erasing the first entry moves all the others up one place, so lookups by key must follow: k1
    // now sits at position 0.
    EXPECT_TRUE(m.erase("k0"));
    EXPECT_EQ(m.get("k1").asInt(), 1);
    EXPECT_FALSE(m.contains("k0"));
    ValueMap copy = m;
    copy.set("k2", 0);
    EXPECT_EQ(m.get("k2").asInt(), 2);
    // 100 keys less k0; setting k2 replaced a value and added none. The line before shows that the
    // original kept its own.
    EXPECT_EQ(copy.size(), 99u);
}

// Spaces around the number are allowed, but the whole text must be a decimal number: a comma, hex
// digits, an exponent without digits, "inf" and "nan" all give no value.
TEST(Value, ParseDecimalIsStrict) {
    struct Case {
        const char* text;
        std::optional<double> v;
    } cases[] = {{"12.5", 12.5}, {" -3 ", -3.0}, {"+4", 4.0}, {"1e3", 1000.0}, {".5", 0.5},
                 {"5.", 5.0},    {"12,5", {}},   {"", {}},    {"abc", {}},     {"inf", {}},
                 {"0x10", {}},   {"1e", {}},     {"--1", {}}, {"nan", {}}};
    for (const auto& c : cases) EXPECT_EQ(parseDecimal(c.text), c.v) << c.text;
}

// Integers outside int64 become the nearest real. A number too large for a double becomes null and
// one too small becomes 0.0, so a single odd number does not make the whole text unreadable. The
// largest int64 stays an exact integer.
TEST(Json, NumbersNoInt64OrDoubleHoldsStayReadable) {
    struct Case {
        const char* text;
        const char* written;  // as the writer gives the value back
    } cases[] = {
        {"123456789012345678901234567890", "1.2345678901234568e+29"},
        {"-9223372036854775809", "-9223372036854776000.0"},
        {"18446744073709551616", "18446744073709552000.0"},
        {"1e400", "null"},
        {"-1e400", "null"},
        {"1e-400", "0.0"},
        {"9223372036854775807", "9223372036854775807"},
    };
    for (const Case& c : cases) {
        // Inside an array, beside a string that looks like a number and must stay as it is.
        const std::string text = std::string("[\"1e400\",") + c.text + ",[{\"k\":" + c.text + "}]]";
        std::optional<Value> v = readJson(text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(writeJson(*v),
                  std::string("[\"1e400\",") + c.written + ",[{\"k\":" + c.written + "}]]");
        size_t rows = 0;
        // The record reader must cope with the same numbers. The record whose id is a number
        // arrives through the last callback, which counts it.
        EXPECT_TRUE(readJsonRecordArray(
            std::string("[{\"id\":") + c.text + "}]", "id", [](size_t) {},
            [&](size_t) -> ValueMap& {
                // Static, because the callback returns a reference that must outlive the call.
                static ValueMap scratch;
                return scratch;
            },
            [&](Value&&) { ++rows; }));
        EXPECT_EQ(rows, 1u);
    }
    // The leniency covers only the size of a number: an unclosed array or a malformed number is
    // still refused.
    EXPECT_FALSE(readJson(std::string("[1e400")));
    EXPECT_FALSE(readJson(std::string("[1.2.3]")));
}

// Each byte that is not part of valid UTF-8 becomes U+FFFD, so the three bytes of an encoded
// surrogate give three of them. Valid text around it is untouched.
TEST(Json, TheWriterOnlyWritesValidUtf8) {
    struct Case {
        std::string text;
        std::string written;
    } cases[] = {
        {"Caf\xe9", "\"Caf\xEF\xBF\xBD\""},
        {"\xC3\xA9t\xC3", "\"\xC3\xA9t\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xF0\x9F\x98\x80 ok", "\"\xF0\x9F\x98\x80 ok\""},
        {"a\tb", "\"a\\tb\""},
    };
    for (const Case& c : cases) {
        std::string out = writeJson(Value(c.text));
        EXPECT_EQ(out, c.written);
        EXPECT_TRUE(isValidUtf8(out));
        EXPECT_TRUE(readJson(out));
    }
}

TEST(Json, CountedSizeIsTheWrittenSize) {
    ValueMap nested{{"a", 1}, {"é\"", ValueList{}}, {"m", ValueMap{}}};
    // NaN and infinity have no JSON form but must still be written as something the reader
    // accepts, and bad UTF-8 must be counted at its replaced length.
    const Value cases[] = {
        Value(),
        Value(true),
        Value(false),
        Value(0),
        Value(int64_t{-9223372036854775807LL - 1}),
        Value(900.0),
        Value(-34.0),
        Value(0.0),
        Value(-0.0),
        Value(999999999999999.0),
        Value(1e15),
        Value(1e21),
        Value(0.1),
        Value(-2.5e-7),
        Value(std::nan("")),
        Value(-HUGE_VAL),
        Value(""),
        Value("Asha Khan"),
        Value("a \"quoted\"\\ line\nnext\ttab\x01\x1f\b\f\r"),
        Value("Ayşe Çelik — 血液 😀"),
        Value("Caf\xe9 and a lone \xC3"),
        Value("\xED\xA0\x80\n"),
        Value(ValueList{}),
        Value(ValueList{1, "x", Value(), 2.5}),
        Value(ValueMap{}),
        Value(nested),
        Value(ValueList{Value(nested), Value(ValueList{Value(ValueList{})})}),
    };
    for (const Value& value : cases) {
        const std::string written = writeJson(value);
        SCOPED_TRACE(written);
        EXPECT_EQ(jsonSize(value), written.size());
        EXPECT_TRUE(readJson(written));
    }
    // A map's members alone, with one left out: the record files leave out "id".
    ValueMap record{{"name", "Asha"}, {"id", "r1"}, {"paid", 900.0}};
    // The two extra characters are the braces.
    EXPECT_EQ(jsonMembersSize(record) + 2, writeJson(Value(record)).size());
    // Leaving out "id" must drop its comma too: 13 characters for the name, 1 comma and 12 for the
    // amount make 26.
    EXPECT_EQ(jsonMembersSize(record, "id"),
              std::string("\"name\":\"Asha\",\"paid\":900.0").size());
    EXPECT_EQ(jsonMembersSize(ValueMap{{"id", "r1"}}, "id"), 0u);
}

// The cases sit on both sides of 1e15 and 1e21 and include negative zero, where a shortcut for
// whole numbers would most easily differ from formatReal.
TEST(Json, IntegralRealsAreWrittenAsTheirShortestForm) {
    // The writer's short road for integral reals must agree with the general one.
    for (double d : {1.0, -1.0, 34.0, 900.0, 123456789012345.0, -999999999999999.0, 1e15, 4e15,
                     9007199254740992.0, 1e20, 1e21, 0.0, -0.0}) {
        std::string written = writeJson(Value(d));
        EXPECT_EQ(written, formatReal(d)) << d;
    }
}

}  // namespace
}  // namespace medora
