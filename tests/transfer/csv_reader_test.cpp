// Reading delimited text: encodings, the delimiter guess, quoting, line ends and the row limit.

#include <gtest/gtest.h>

#include "l10n/text_case.h"
#include "transfer/csv_reader.h"
#include "transfer/import_error.h"
#include "transfer/import_sheet.h"
#include "transfer/text_decoding.h"

namespace medora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The decoded text is a temporary that lives until the end of the statement, long enough for
// toLists to build strings of its own.
Rows rowsOf(std::string_view bytes) {
    return parseCsv(decodeText(bytes)).toLists();
}

// A byte order mark is looked at first, then the bytes are tried as UTF-8, and if they are not
// valid the whole text is read one byte per character. A UTF-8 mark does not prevent that last
// step: it is dropped and the E9 after it still becomes é.
TEST(DecodeText, HandlesMarksEncodingsAndFallback) {
    // Inputs with zero bytes give their length, since a plain literal would stop at the first
    // zero. The case with 70 letters puts the invalid bytes far from the start, so a check of the
    // beginning alone would miss them.
    const std::pair<std::string, std::string> cases[] = {
        {"Name", "Name"},
        {"\xEF\xBB\xBFName", "Name"},
        {"\xEF\xBB", "\xC3\xAF\xC2\xBB"},  // too short for a mark, not UTF-8: Latin-1
        {std::string("\xFF\xFEN\0a\0\xE9\0", 8), "Na\xC3\xA9"},
        {std::string("\xFF\xFEN\0a", 5), "N"},                             // odd last byte ignored
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},  // surrogate pair
        {std::string("\xFF\xFE\x00\xD8x\0", 6), "\xEF\xBF\xBDx"},          // lone surrogate
        {std::string("\xFE\xFF\0N\0a", 6), "Na"},        // big-endian with its mark
        {"Caf\xE9 K\xF6ln", "Caf\xC3\xA9 K\xC3\xB6ln"},  // Windows-1252 / Latin-1
        {"\xEF\xBB\xBF"
         "Caf\xE9",
         "Caf\xC3\xA9"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // encoded surrogate is not UTF-8
        {"K\xC3\xB6ln", "K\xC3\xB6ln"},
        {std::string(70, 'a') + "\xED\xA0\x80", std::string(70, 'a') + "\xC3\xAD\xC2\xA0\xC2\x80"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decodeText(in), out) << in;
}

// The candidate found most often wins. In "a;b;c" followed by "1,5;2,5;3" there are four
// semicolons against two commas, so decimal commas do not mislead it. Text without a candidate
// counts as comma-separated.
TEST(DetectDelimiter, CountsOutsideQuotesInTheFirstEightLines) {
    const std::pair<const char*, char> cases[] = {
        {"a,b,c\n1,2,3\n", ','},
        {"a;b;c\n1,5;2,5;3\n", ';'},
        {"a\tb\n1\t2\n", '\t'},
        {"name\nAsha\n", ','},
        {"a;b\n\"x,y,z,w\";1\n", ';'},
        {"a,b;c\n", ','},                    // tie: the earlier candidate
        {"a;b\n\"\"\"x,,,\"\"\";1\n", ';'},  // doubled quotes do not open quotes
        {"a;b\n1;2\n1;2\n1;2\n1;2\n1;2\n1;2\n1;2\n,,,,,,,,,,,,,,\n",
         ';'},  // line 9 is not looked at
        {"a;b\r\n1;2\r\n", ';'},
    };
    for (const auto& [text, delimiter] : cases) EXPECT_EQ(detectDelimiter(text), delimiter) << text;
}

// A quote in the middle of a field switches quoting on or off, so ab"c,d"e is the single cell
// abc,de. A carriage return ends a line only together with a line feed; alone inside a line it is
// content. Rows of nothing but white space are dropped, but empty cells in a row with content
// stay.
TEST(ParseCsv, SplitsQuotedFieldsAndLines) {
    const std::pair<const char*, Rows> cases[] = {
        {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}},
        {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
        {"\"two\r\nlines\",z\r\n", {{"two\r\nlines", "z"}}},
        {"a,,,\n,,,\n\n   ,\t\nb\n", {{"a", "", "", ""}, {"b"}}},
        {"ab\"c,d\"e,f\n", {{"abc,de", "f"}}},
        {"a\rb,c\n", {{"a\rb", "c"}}},
        {"a\r,b\r\r\n", {{"a\r", "b\r"}}},
        {"\"open, never closed\nx\n", {{"open, never closed\nx\n"}}},
        {" a , b \n", {{" a ", " b "}}},
        {"h\n\xC2\xA0\n", {{"h"}}},
    };
    for (const auto& [text, rows] : cases) EXPECT_EQ(parseCsv(text).toLists(), rows) << text;
}

// The splitter looks at 64 bytes at a time: each snippet is put behind padding so that its
// quotes, delimiters, line ends and multi-byte characters fall on both sides of block edges.
TEST(ParseCsv, SplitsTheSameWhereverBlockEdgesFall) {
    // The leading P in the expected rows stands for the padding. A carriage return as the very
    // last byte is dropped, even inside a quote that was not closed.
    const std::pair<const char*, Rows> cases[] = {
        {",b\n", {{"P", "b"}}},
        {"\nb", {{"P"}, {"b"}}},
        {"\r\n\r\nb\r", {{"P"}, {"b"}}},
        {"\"q,\n\"\"x\"\",y\",z\n", {{"Pq,\n\"x\",y", "z"}}},
        {"\"\"\"\",b", {{"P\"", "b"}}},
        {"\xC3\xA9\xE2\x82\xAC,\xF0\x9F\x98\x80", {{"P\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x98\x80"}}},
        {"\n\"open,\n", {{"P"}, {"open,\n"}}},
        {"\n\"a\r", {{"P"}, {"a"}}},
        {"\n\"a\"b\"c", {{"P"}, {"abc"}}},
    };
    for (const auto& [snippet, rows] : cases) {
        // The lengths lie around 0, 64 and 128, so a snippet begins just before, on and just after
        // a block edge.
        for (size_t pad : {0, 1, 2, 59, 60, 61, 62, 63, 64, 65, 66, 124, 125, 126, 127, 128, 129}) {
            std::string text = std::string(pad, 'p') + snippet;
            Rows expected = rows;
            expected[0][0].replace(0, 1, std::string(pad, 'p'));
            // Without padding, a snippet that begins with a line end has a blank first row, which
            // the parser drops. With ",b" the first cell is empty too, but the row has a second
            // cell and stays.
            if (expected[0][0].empty() && expected[0].size() == 1 && pad == 0)
                expected.erase(expected.begin());
            // The comma is passed in, so the delimiter guess cannot affect the result.
            EXPECT_EQ(parseCsv(text, ',').toLists(), expected) << pad << " " << snippet;
        }
    }
}

// Trimming works on whole characters, including wide and non-breaking spaces. The letter à ends in
// the byte A0, as a non-breaking space does, and must not lose it. White space inside quotes is
// trimmed as well.
TEST(ParseCsv, TrimsCellsWhenAsked) {
    const std::pair<const char*, Rows> cases[] = {
        {" a ,\tb\r\n", {{"a", "b"}}},
        {"\xE2\x80\xAFx\xC2\xA0,\xEF\xBB\xBFy\xE3\x80\x80\n", {{"x", "y"}}},
        {"\xC3\xA0,\xC2\xA9\n", {{"\xC3\xA0", "\xC2\xA9"}}},  // end bytes shared with spaces
        {"h\n \xC2\xA0 ,\n\" x \",y\n", {{"h"}, {"x", "y"}}},
        {"a,  ,b\n", {{"a", "", "b"}}},
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(parseCsv(text, CsvCells::Trimmed).toLists(), rows) << text;
}

TEST(ParseCsv, ReadsRealFileShapes) {
    EXPECT_EQ(rowsOf("\xEF\xBB\xBFName;Amount\r\nAsha;1,5\r\nRavi;2,5\r\n"),
              (Rows{{"Name", "Amount"}, {"Asha", "1,5"}, {"Ravi", "2,5"}}));
    // The length is 24: two bytes of mark and eleven characters of two bytes. The literal is split
    // before "1" because a zero escape followed by that digit would be read as one octal escape.
    EXPECT_EQ(rowsOf(std::string("\xFF\xFEN\0a\0m\0e\0\t\0A\0\n\0X\0\t\0"
                                 "1\0\n\0",
                                 24)),
              (Rows{{"Name", "A"}, {"X", "1"}}));
    EXPECT_EQ(rowsOf("Name\tCity\nCaf\xE9\tK\xF6ln\n"),
              (Rows{{"Name", "City"}, {"Caf\xC3\xA9", "K\xC3\xB6ln"}}));
}

TEST(ParseCsv, AcceptsAHeaderAndExactlyTheRowLimit) {
    std::string text = "name\n";
    for (size_t i = 0; i < kMaxImportRows; ++i) text += "x\n";
    text += "\n,\n";  // blank rows do not count
    // One more than the limit, because the header is a row of the result but does not count as
    // data.
    EXPECT_EQ(parseCsv(text).size(), kMaxImportRows + 1);
    text += "one more\n";
    try {
        parseCsv(text);
        ADD_FAILURE() << "accepted";
    } catch (const ImportError& e) {
        EXPECT_STREQ(e.what(), "The file has more than 200000 rows.");
    }
}

// × lies among the capital letters of its range, so adding a fixed distance would turn it into ÷.
// Ё moves by another distance than И or В, and Ł by just one. Text that is not valid UTF-8 comes
// back unchanged.
TEST(LowerCaseText, LowersCommonScripts) {
    EXPECT_EQ(lowerCaseText("ASHA Khan"), "asha khan");
    EXPECT_EQ(lowerCaseText("\xC3\x89LODIE \xC3\x98"), "\xC3\xA9lodie \xC3\xB8");      // ÉLODIE Ø
    EXPECT_EQ(lowerCaseText("\xC3\x97"), "\xC3\x97");                                  // × stays
    EXPECT_EQ(lowerCaseText("\xC5\x81\xC3\x93\xC5\xB9"), "\xC5\x82\xC3\xB3\xC5\xBA");  // ŁÓŹ
    EXPECT_EQ(lowerCaseText("\xD0\x98\xD0\x92\xD0\x90\xD0\x9D \xD0\x81"),
              "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD \xD1\x91");
    EXPECT_EQ(lowerCaseText("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");  // ΣΑ
    EXPECT_EQ(lowerCaseText("\xFF bad"), "\xFF bad");
}

TEST(ParseCsv, CutsRowsAtTheLastColumnASheetCanHold) {
    // Nearly 200000 header columns, with "Beyond" in the last, far past the limit of 16384.
    std::string header(200000, ',');
    header.replace(0, 4, "Name");
    header += "Beyond\n";
    // After 16383 commas "last" stands at index 16383, the final column that is kept; "gone" comes
    // ten columns later and is cut.
    std::string row = "Asha" + std::string(16383, ',') + "last" + std::string(10, ',') + "gone\n";
    ImportSheet sheet = readImportFile(header + row, "wide.csv");
    ASSERT_EQ(sheet.headers.size(), 16384u);
    EXPECT_EQ(sheet.headers.front(), "name");
    EXPECT_EQ(sheet.value(0, "name"), "Asha");
    EXPECT_EQ(sheet.cell(0, 16383), "last");
    // The "Beyond" header was cut with its column, so asking for it gives an empty text instead of
    // an error.
    EXPECT_EQ(sheet.value(0, "beyond"), "");
}

}  // namespace
}  // namespace medora
