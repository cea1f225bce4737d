#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_arena.h"
#include "base/value.h"
#include "store/record_store.h"

namespace medora {
namespace {

// Texts either side of the inline limit, and keys likewise.
const std::vector<std::string> kTexts = {
    "", "a", "fifteen-chars!!", "sixteen-chars!!!", std::string(300, 'x'), "naïve — ünïcode"};

TEST(Value, TextsOfEveryLengthSurviveCopyMoveAndCompare) {
    for (const std::string& text : kTexts) {
        Value v(text);
        ASSERT_TRUE(v.isText()) << text;
        EXPECT_EQ(v.asText(), text);
        Value copy = v;
        Value moved = std::move(v);
        EXPECT_EQ(copy.asText(), text);
        EXPECT_EQ(moved.asText(), text);
        EXPECT_TRUE(v.isNull());  // NOLINT: a moved-from value is null
        EXPECT_EQ(copy, moved);
        EXPECT_NE(Value(text + "?"), copy);
        copy = Value(42);  // gives up its share of a long text; the other keeps it
        EXPECT_EQ(moved.asText(), text);
    }
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_THROW((void)Value("x").asInt(), std::logic_error);
}

TEST(Key, EqualAndHashedTheSameWhateverTheirStorage) {
    for (const std::string& text : kTexts) {
        const Key a(text);
        const Key b{std::string_view(text)};
        Key c = a;
        EXPECT_EQ(a, b);
        EXPECT_EQ(c, text);
        EXPECT_EQ(a.hash(), b.hash());
        EXPECT_EQ(hashText(text), a.hash());
        EXPECT_FALSE(a == Key(text + "y"));
    }
}

TEST(TextArena, ValuesOutliveTheArenaAndSpanManyChunks) {
    std::vector<Value> values;
    {
        TextArena arena;
        for (int i = 0; i < 5000; ++i)
            values.push_back(arena.text("a fairly long text number " + std::to_string(i)));
        values.push_back(arena.text("short"));
        values.push_back(arena.text(std::string(40000, 'z')));  // too large to share a chunk
    }
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(values[i].asText(), "a fairly long text number " + std::to_string(i));
    EXPECT_EQ(values[5000].asText(), "short");
    EXPECT_EQ(values[5001].asText().size(), 40000u);
    // Copies share, and dropping the originals first leaves the copies intact.
    std::vector<Value> copies(values.begin(), values.begin() + 10);
    values.clear();
    EXPECT_EQ(copies[9].asText(), "a fairly long text number 9");
}

TEST(ValueMap, MapInItsRecordsRoomBehavesLikeAnyOther) {
    auto record = makeRecord(2);
    ValueMap& values = record->values;
    values.appendUnchecked("a", 1);
    values.set("b", "two");
    values.set("c", 3.0);  // past the room: moves to its own storage
    values.set("a", "one");
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].key, "a");
    EXPECT_EQ(values.get("a").asText(), "one");

    ValueMap copy = values;
    EXPECT_EQ(copy, values);
    auto roomy = makeRecord(8);
    roomy->values.set("x", 1);
    ValueMap taken = std::move(roomy->values);  // entries leave the room, the room stays behind
    EXPECT_EQ(taken.get("x"), Value(1));
    EXPECT_TRUE(roomy->values.empty());
    roomy->values = copy;
    EXPECT_TRUE(roomy->values.erase("b"));
    EXPECT_FALSE(roomy->values.contains("b"));
    EXPECT_EQ(roomy->values.size(), 2u);
    EXPECT_EQ(roomy->values[1].key, "c");
}

}  // namespace
}  // namespace medora

namespace medora {
namespace {

TEST(TrimView, AsciiAndPastedUnicodeSpacesAtEitherEnd) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"Asha", "Asha"},
        {"  a b \t", "a b"},
        {"\r\n12\v\f", "12"},
        {"\xC2\xA0x\xE3\x80\x80", "x"},
        {"\xEF\xBB\xBF Name", "Name"},
        {"x \xE2\x80\xAF", "x"},
        {"\xC2\xA0", ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // é at both ends is text
        {"\x7F", "\x7F"},
        // Every white space of Unicode goes, as in the form's text boxes: em space, ogham
        // space mark, medium mathematical space, line separator, next line.
        {"\xE2\x80\x83"
         "Asha\xE2\x80\x83",
         "Asha"},
        {"\xE1\x9A\x80x\xE2\x81\x9F", "x"},
        {"a\xE2\x80\xA8\xE2\x80\x8A", "a"},
        {"\xC2\x85z", "z"},
        // Neighbours that are not white space stay: zero-width space, em dash.
        {"\xE2\x80\x8Bx\xE2\x80\x94", "\xE2\x80\x8Bx\xE2\x80\x94"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trimView(text), trimmed) << text;
}

}  // namespace
}  // namespace medora
