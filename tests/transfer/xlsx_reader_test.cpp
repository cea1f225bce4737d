// How worksheet cells become text: positions, strings, booleans, errors and dates.

#include <gtest/gtest.h>

#include "transfer/import_error.h"
#include "transfer/xlsx_reader.h"
#include "zip_builder.h"

namespace medora {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using testing::buildWorkbook;
using testing::inlineCell;
using testing::sheetXml;
using testing::WorkbookParts;

// A cell's s attribute is an index into cellXfs: 0 is General, 1 the built-in date format 14, 2 a
// custom date, 3 a number with quoted text, 4 a number with a colour, and 5 has an id that is not
// a number. The xf under cellStyleXfs must not be counted; it would shift every index by one and
// make style 0 a date.
const char* const kStyles =
    "<styleSheet><numFmts>"
    "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"&quot;day &quot;0.00\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"[Red]#,##0\"/>"
    "</numFmts>"
    "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
    "<xf numFmtId=\"166\"/><xf numFmtId=\"x\"/></cellXfs></styleSheet>";

Rows read(const WorkbookParts& parts) {
    return readXlsxRows(buildWorkbook(parts)).toLists();
}

// Each string is the content of one row. Shared string 0 is "Name", and 1 is "Asha Khan", joined
// from two formatted runs.
Rows readSheet(const std::vector<std::string>& rows, bool date1904 = false) {
    WorkbookParts p;
    if (date1904)
        p.workbook =
            "<workbook><workbookPr date1904=\"TRUE\"/><sheets><sheet "
            "r:id=\"rId1\"/></sheets></workbook>";
    p.sharedStrings =
        "<sst><si><t>Name</t></si><si><r><t>Asha </t></r><r><t>Khan</t></r></si></sst>";
    p.styles = kStyles;
    p.sheet = sheetXml(rows);
    return read(p);
}

TEST(XlsxReader, PlacesCellsByTheirReference) {
    EXPECT_EQ(readSheet({inlineCell("C1", "x")}), (Rows{{"", "", "x"}}));
    EXPECT_EQ(readSheet({inlineCell("B1", "b") + inlineCell("D1", "d")}),
              (Rows{{"", "b", "", "d"}}));
    // Without a reference a cell takes the next position; a later cell at the same column wins.
    EXPECT_EQ(readSheet({inlineCell("B1", "b") + "<c t=\"inlineStr\"><is><t>c</t></is></c>" +
                         inlineCell("b1", "B")}),
              (Rows{{"", "B", "c"}}));
    // Column XFD is the last; cells beyond it are skipped, and unreferenced ones after them too.
    Rows wide = readSheet(
        {inlineCell("A1", "a") + inlineCell("XFD1", "last") + inlineCell("XFE1", "over") +
         "<c t=\"inlineStr\"><is><t>next</t></is></c>" + inlineCell("ZZZZZZZZZZZZ1", "far")});
    ASSERT_EQ(wide.size(), 1u);
    // The row ends at XFD, column 16384, so "over", "next" and "far" left nothing behind. The
    // twelve letters of the last reference would overflow a 32-bit column number.
    EXPECT_EQ(wide[0].size(), 16384u);
    EXPECT_EQ(wide[0].back(), "last");
}

TEST(XlsxReader, ReadsEachCellType) {
    // Index 2 is just past the two shared strings and "x" is no index, so both cells are blank,
    // while " 1 " is trimmed first. An error cell reads as blank, a formula cell gives its stored
    // value, and the empty c element still takes a place at the end of its row.
    Rows rows = readSheet({
        "<c t=\"s\"><v>0</v></c><c t=\"s\"><v> 1 </v></c><c t=\"s\"><v>2</v></c><c "
        "t=\"s\"><v>x</v></c>",
        "<c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c "
        "t=\"e\"><v>#DIV/0!</v></c><c><v>12.5</v></c>"
        "<c t=\"str\"><f>A1</f><v>formula text</v></c><c/>",
        inlineCell("A3", "<![CDATA[a<b]]> &amp; c") + "<c t=\"inlineStr\"><is><r><t>x</t></r><r><t "
                                                      "xml:space=\"preserve\"> y</t></r></is></c>",
    });
    EXPECT_EQ(rows, (Rows{{"Name", "Asha Khan", "", ""},
                          {"TRUE", "FALSE", "", "12.5", "formula text", ""},
                          {"a<b & c", "x y"}}));
}

TEST(XlsxReader, TurnsDateStyledNumbersIntoDates) {
    // 45292.75 loses its time of day. Style 9 lies beyond the six defined ones and leaves the
    // number alone. A date style changes neither a shared string nor text such as "soon".
    Rows rows = readSheet({
        "<c s=\"1\"><v>45292</v></c><c s=\"0\"><v>45292</v></c><c s=\"2\"><v>45292.75</v></c>"
        "<c s=\"3\"><v>45292</v></c><c s=\"4\"><v>45292</v></c><c s=\"5\"><v>45292</v></c>"
        "<c s=\"9\"><v>45292</v></c><c s=\"1\" t=\"s\"><v>0</v></c><c s=\"1\"><v>soon</v></c>",
    });
    EXPECT_EQ(rows, (Rows{{"2024-01-01", "45292", "2024-01-01", "45292", "45292", "45292", "45292",
                           "Name", "soon"}}));
    // The 1904 system starts 1,462 days later, so the serial that gave 2024-01-01 now gives
    // 2028-01-02.
    EXPECT_EQ(readSheet({"<c s=\"1\"><v>0</v></c><c s=\"1\"><v>45292</v></c>"}, true),
              (Rows{{"1904-01-01", "2028-01-02"}}));
}

TEST(XlsxReader, SerialDateConversion) {
    // Days count from 1899-12-30, so 60 is 1900-02-28. The time is cut off, as 45292.999 shows,
    // but a value within a tiny distance of the next day, 0.99999999999, counts as that day.
    // Beyond the year 9999 the text comes back unchanged, as does text that is not a number.
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"45292", false, "2024-01-01"},
        {" 45292.999 ", false, "2024-01-01"},
        {"0.99999999999", false, "1899-12-31"},
        {"1", false, "1899-12-31"},
        {"-1", false, "1899-12-29"},
        {"60", false, "1900-02-28"},
        {"2958465", false, "9999-12-31"},
        {"2958467", false, "2958467"},
        {"-2958467", false, "-2958467"},
        {"1e3", false, "1902-09-26"},
        {"abc", false, "abc"},
        {"", false, ""},
        {"0", true, "1904-01-01"},
        {"45292", true, "2028-01-02"},
    };
    for (const auto& [value, is1904, out] : cases)
        EXPECT_EQ(serialDateText(value, is1904), out) << value;
}

TEST(XlsxReader, RecognisesDateFormatCodes) {
    // Letters in quotes, in brackets or after a backslash do not count, so "[Red]" adds no date
    // letter, while "[h]:mm:ss" still has its minutes and seconds. A quote that is not closed
    // hides nothing, which makes the last code a date.
    const std::pair<const char*, bool> cases[] = {
        {"dd/mm/yyyy", true},
        {"[$-409]mmm d, yyyy", true},
        {"[h]:mm:ss", true},
        {"h:mm AM/PM", true},
        {"General", false},
        {"0.00", false},
        {"#,##0", false},
        {"\"day \"0.00", false},
        {"[Red]#,##0", false},
        {"\\d0", false},
        {"@", false},
        {"0.00E+00", false},
        {"\"unterminated d", true},
    };
    for (const auto& [code, date] : cases) EXPECT_EQ(isDateFormatCode(code), date) << code;
    // These ids are the edges of the ranges 14 to 22, 27 to 36, 45 to 47 and 50 to 58; the list
    // below takes their outer neighbours.
    for (long long id : {14, 22, 27, 36, 45, 47, 50, 58})
        EXPECT_TRUE(isBuiltInDateFormat(id)) << id;
    for (long long id : {0, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_FALSE(isBuiltInDateFormat(id)) << id;
}

TEST(XlsxReader, DropsBlankRowsAndKeepsTheRest) {
    // The third row has spaces alone and the fourth an error that reads as blank, so both go the
    // way of the empty one. Positions in the result may therefore differ from row numbers in the
    // sheet.
    EXPECT_EQ(readSheet({inlineCell("A1", "h"), "", inlineCell("A3", "  "),
                         "<c t=\"e\"><v>#N/A</v></c>", inlineCell("A5", "x")}),
              (Rows{{"h"}, {"x"}}));
}

TEST(XlsxReader, FindsTheSheetThroughRelationships) {
    WorkbookParts p;
    p.sheet = sheetXml({inlineCell("A1", "here")});
    p.sheetPath = "xl/sheets/first.xml";
    // The first relation listed has another id and points at a file this archive lacks, so the
    // match must go by id. A target with a leading slash starts at the archive root; the one tried
    // next is relative to xl/.
    p.rels =
        "<Relationships><Relationship Id=\"rId2\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId1\" Target=\"/xl/sheets/first.xml\"/></Relationships>";
    EXPECT_EQ(read(p), (Rows{{"here"}}));
    p.rels =
        "<Relationships><Relationship Id=\"rId1\" Target=\"sheets/first.xml\"/></Relationships>";
    EXPECT_EQ(read(p), (Rows{{"here"}}));

    // No relationships part, or no matching one: the first sheet file by its usual name.
    WorkbookParts fallback;
    fallback.rels.reset();
    fallback.sheet = sheetXml({inlineCell("A1", "default")});
    EXPECT_EQ(read(fallback), (Rows{{"default"}}));
    fallback.rels =
        "<Relationships><Relationship Id=\"rId9\" Target=\"nowhere.xml\"/></Relationships>";
    EXPECT_EQ(read(fallback), (Rows{{"default"}}));
}

TEST(XlsxReader, IgnoresNamespacePrefixes) {
    WorkbookParts p;
    // Elements are matched by the name after the colon, so x:sheet and x:c are read like sheet and
    // c.
    p.workbook =
        "<x:workbook xmlns:x=\"main\" xmlns:r=\"rel\"><x:sheets><x:sheet "
        "r:id=\"rId1\"/></x:sheets></x:workbook>";
    p.sharedStrings = "<x:sst xmlns:x=\"main\"><x:si><x:t>Name</x:t></x:si></x:sst>";
    p.sheet =
        "<x:worksheet xmlns:x=\"main\"><x:sheetData><x:row><x:c r=\"B1\" t=\"s\"><x:v>0</x:v></x:c>"
        "</x:row></x:sheetData></x:worksheet>";
    EXPECT_EQ(read(p), (Rows{{"", "Name"}}));
}

TEST(XlsxReader, AcceptsExactlyTheRowLimit) {
    auto sheetOf = [](size_t n) {
        std::string xml = "<worksheet><sheetData>";
        xml.reserve(n * 32);
        for (size_t i = 0; i < n; ++i) xml += "<row><c><v>1</v></c></row>";
        return xml + "</sheetData></worksheet>";
    };
    WorkbookParts p;
    // The limit counts all rows in the sheet, including the one that would become the header.
    p.sheet = sheetOf(200000);
    EXPECT_EQ(readXlsxRows(buildWorkbook(p)).size(), 200000u);
    p.sheet = sheetOf(200001);
    try {
        readXlsxRows(buildWorkbook(p));
        ADD_FAILURE() << "accepted";
    } catch (const ImportError& e) {
        EXPECT_STREQ(e.what(), "The file has more than 200000 rows.");
    }
}

TEST(XlsxReader, RefusesXmlNestedDeeperThanAWorkbookNeeds) {
    // 60 levels pass (a workbook needs fewer than ten); far deeper is refused.
    for (int depth : {60, 100000}) {
        // The opening and closing tags balance, so depth is the only thing that can be refused.
        std::string nested;
        for (int i = 0; i < depth; ++i) nested += "<x>";
        for (int i = 0; i < depth; ++i) nested += "</x>";
        WorkbookParts p;
        // The nesting comes after the sheet data, so at 60 levels both rows must still be read in
        // full.
        p.sheet =
            "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>A</t></is></c></row>"
            "<row><c t=\"inlineStr\"><is><t>B</t></is></c></row></sheetData>" +
            nested + "</worksheet>";
        if (depth == 60) {
            EXPECT_EQ(read(p), (Rows{{"A"}, {"B"}}));
        } else {
            // A walk that recursed once per level would need 100,000 stack frames here, so the
            // refusal has to come before the depth is followed to its end.
            EXPECT_THROW(read(p), ImportError);
        }
    }
}

}  // namespace
}  // namespace medora
