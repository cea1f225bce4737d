// The page frame read back from the PDF: the business header, the title as printed and as
// metadata, "Page N of M" on every page, header rows repeated where a table continues, blocks
// taller than a page continued line by line with nothing lost.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "documents/pdf/column_widths.h"
#include "documents/pdf/pdf_renderer.h"
#include "model/document_content.h"
#include "pdf_reading.h"

namespace medora::testing {
namespace {

// Puts n into a printf pattern, which must hold exactly one %zu since n is a size_t. The text is
// cut at 63 characters by the buffer, so patterns have to stay short.
std::string numbered(const char* pattern, size_t n) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, n);
    return text;
}

// Rows get zero-padded sample numbers, so that none is the beginning of another: "LAB-00001" is
// not found inside "LAB-00010", as "LAB-1" would be inside "LAB-10". The tests search by these
// numbers; the unpadded patient names would not do for that.
DocumentTable longTable(size_t rows) {
    DocumentTable table{.title = "Samples", .headers = {"Sample number", "Patient", "Amount"}};
    for (size_t i = 1; i <= rows; ++i)
        table.rows.push_back({numbered("LAB-%05zu", i), numbered("Patient %zu", i), "Rs 1,250"});
    // Column indexes count from 0, so 2 is Amount.
    table.numericColumns = {2};
    return table;
}

TEST(PageFrame, HeaderShowsTheBusinessAndLeavesOutEmptyLines) {
    struct Case {
        BusinessDetails business;
        std::vector<std::string> present, absent;
        size_t headerLines;  // lines above the information lines
    };
    // An empty name is replaced by a placeholder, while an empty address or phone takes no line.
    // The expected counts are 1 for the placeholder alone, 2 for name and phone, and 3 for the
    // name and an address split at its newline; the title adds no line to these, and "Thank you"
    // stands below them.
    const Case cases[] = {
        {{"", "", "", ""}, {"Your business name"}, {}, 1},
        {{"City Lab", "", "0300 1234567", ""},
         {"City Lab", "0300 1234567"},
         {"Your business name"},
         2},
        {{"City Lab", "1 Mall Road\nLahore", "", "Thank you"},
         {"City Lab", "1 Mall Road", "Lahore", "Thank you"},
         {"Your business name"},
         3},
    };
    for (const Case& c : cases) {
        DocumentContent content{.title = "Bill", .info = {{"Patient", "Bilal"}}};
        const std::vector<std::string> pages = PdfFile(renderDocument(content, c.business)).pages();
        ASSERT_EQ(pages.size(), 1u);
        const std::string& page = pages[0];
        for (const std::string& text : c.present)
            EXPECT_NE(page.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent)
            EXPECT_EQ(page.find(text), std::string::npos) << text;
        // No blank lines stand in for an empty address or phone.
        const std::string above = page.substr(0, page.find("Patient"));
        // Counts lines that hold text: the search skips spaces and newlines to the next character,
        // then jumps to the end of that line. "City Lab\n\n0300 1234567\n" gives 2. On a last line
        // without a newline, find returns npos and the next search ends the loop.
        size_t lines = 0;
        for (size_t at = 0; (at = above.find_first_not_of(" \n", at)) != std::string::npos;
             at = above.find('\n', at))
            ++lines;
        EXPECT_EQ(lines, c.headerLines) << above;
    }
}

TEST(PageFrame, TitlePrintsUpperCaseAndKeepsItsCaseAsMetadata) {
    // "Straße" grows by a letter in upper case, so the printed title can't come from changing one
    // character at a time.
    const std::pair<std::string, std::string> titles[] = {
        {"Bill", "BILL"}, {"Revenue by test", "REVENUE BY TEST"}, {"Straße", "STRASSE"}};
    for (const auto& [title, printed] : titles) {
        PdfFile pdf(renderDocument(DocumentContent{.title = title}, {}));
        EXPECT_NE(pdf.text().find(printed), std::string::npos) << title;
        EXPECT_EQ(pdf.info()["Title"], title);
        // rfind from position 0 matches only at the very start, so the value has to begin with 595
        // and the rest of it is left open.
        EXPECT_EQ(pdf.info()["Page size"].rfind("595", 0), 0u) << pdf.info()["Page size"];
    }
}

TEST(PageFrame, EmptyContentPrintsOnlyHeaderAndFooter) {
    PdfFile pdf(renderDocument(DocumentContent{.title = "Bill"}, {"City Lab", "", "", "Thanks"}));
    const std::vector<std::string> pages = pdf.pages();
    ASSERT_EQ(pages.size(), 1u);
    // Each run of spaces and newlines becomes one space and leading ones are dropped, so the
    // layout's padding does not matter. A run at the end still leaves one space, which is why the
    // expected text ends with one.
    std::string words;
    for (char c : pages[0])
        words += (c == '\n' || c == ' ') ? (words.empty() || words.back() == ' ' ? "" : " ")
                                         : std::string(1, c);
    EXPECT_EQ(words, "City Lab BILL Thanks Page 1 of 1 ");
}

TEST(PageFrame, EveryPageCountsItselfAndTheWhole) {
    DocumentContent content{.title = "Daily collection"};
    content.sections.push_back(longTable(100));
    const std::vector<std::string> pages = PdfFile(renderDocument(content, {})).pages();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Together the two checks allow one page number per page and require it to be the right
        // one: pages[0] must say "Page 1 of 3", so the total has to be known on the first page as
        // well.
        EXPECT_EQ(linesWith(pages[i], "Page ").size(), 1u);
        EXPECT_EQ(linesWith(pages[i], "Page " + std::to_string(i + 1) + " of 3").size(), 1u)
            << "page " << i + 1;
    }
}

TEST(PageFrame, LongTableRepeatsItsHeaderRowAndKeepsEveryRowInOrder) {
    DocumentContent content{.title = "Orders"};
    content.sections.push_back(longTable(400));
    content.totals = {{"Total", "Rs 500,000"}};
    const std::vector<std::string> pages = PdfFile(renderDocument(content, {})).pages();
    ASSERT_GE(pages.size(), 6u);
    std::string all;
    for (const std::string& page : pages) {
        const std::vector<std::string> header = linesWith(page, "Sample number");
        // Exactly one header row a page: none would mean it was not repeated, two that it was
        // drawn twice. It must hold before the positions are compared below.
        ASSERT_EQ(header.size(), 1u) << page;
        EXPECT_NE(header[0].find("Amount"), std::string::npos);
        // The header comes before the page's first row.
        EXPECT_LT(page.find("Sample number"), page.find("LAB-"));
        all += page;
    }
    EXPECT_EQ(linesWith(all, "Samples").size(), 1u) << "the title is printed once";
    // Each row must start after the one before it in the joined pages, and a second search from
    // just past its start must find nothing. This catches rows that are lost, swapped or printed
    // again at a page break.
    size_t last = 0;
    for (size_t i = 1; i <= 400; ++i) {
        const std::string row = numbered("LAB-%05zu", i);
        const size_t at = all.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        ASSERT_GT(at, last) << row;
        EXPECT_EQ(all.find(row, at + 1), std::string::npos) << row << " twice";
        last = at;
    }
    EXPECT_NE(pages.back().find("Rs 500,000"), std::string::npos);
}

TEST(PageFrame, BlocksTallerThanAPageContinueLineByLine) {
    // A 5,000-line note, and a table cell of 200 lines between two ordinary rows.
    std::string note, cell;
    for (size_t i = 1; i <= 5000; ++i) note += numbered("Note line %04zu\n", i);
    // Without its last newline the note has exactly 5,000 lines, not an empty one more; the cell
    // is trimmed likewise.
    note.pop_back();
    for (size_t i = 1; i <= 200; ++i) cell += numbered("Cell line %03zu\n", i);
    cell.pop_back();
    DocumentContent content{.title = "Long"};
    content.sections.push_back(DocumentTable{
        .headers = {"Test", "Remarks"}, .rows = {{"Before", "x"}, {"Tall", cell}, {"After", "y"}}});
    content.notes = note;
    content.signatures = {"Pathologist"};
    const std::vector<std::string> pages = PdfFile(renderDocument(content, {})).pages();
    std::string all;
    for (const std::string& page : pages) all += page;

    // The order in which the texts must be read: the table's rows with the tall cell between them,
    // then the notes, then the signature. The numbers are padded to a fixed width so that one line
    // can't match inside another.
    std::vector<std::string> expected{"Before", "Cell line 001"};
    for (size_t i = 2; i <= 200; ++i) expected.push_back(numbered("Cell line %03zu", i));
    expected.push_back("After");
    for (size_t i = 1; i <= 5000; ++i) expected.push_back(numbered("Note line %04zu", i));
    expected.push_back("Pathologist");
    size_t last = 0;
    // Searching on from the last match makes a text that comes too early count as missing.
    for (const std::string& text : expected) {
        const size_t at = all.find(text, last);
        ASSERT_NE(at, std::string::npos) << text << " is missing or out of order";
        last = at;
    }
    // The forward search would pass over a line printed twice; these counts would not.
    EXPECT_EQ(linesWith(all, "Note line ").size(), 5000u);
    EXPECT_EQ(linesWith(all, "Cell line ").size(), 200u);
    // The tall cell crosses at least one page, under a repeated header row.
    size_t pagesWithCell = 0;
    for (const std::string& page : pages)
        if (page.find("Cell line") != std::string::npos) {
            ++pagesWithCell;
            EXPECT_NE(page.find("Remarks"), std::string::npos);
        }
    EXPECT_GE(pagesWithCell, 2u);
}

TEST(PageFrame, ShortRowsAndExtraCellsStillPrint) {
    DocumentTable table{.headers = {"Name", "Count", "Amount"}};
    // One row has a single cell for three headers, the other a fourth cell without a header. The
    // short row also lacks both numeric columns, so a renderer can't take it that a row has a cell
    // for each of them.
    table.rows = {{"Short"}, {"Long", "2", "3", "beyond"}};
    table.totalsRow = std::vector<std::string>{"Total", "2", "3"};
    table.numericColumns = {1, 2};
    const std::string text =
        PdfFile(renderDocument(DocumentContent{.title = "T", .sections = {table}}, {})).text();
    for (const char* cell : {"Short", "Long", "beyond", "Total"})
        EXPECT_NE(text.find(cell), std::string::npos) << cell;
}

TEST(PageFrame, TableWiderThanThePageWrapsItsCellsAndLosesNoWord) {
    DocumentTable table;
    std::vector<std::string> words;
    // Six columns of twelve words, each word unique: column 0 holds w000 to w011 and column 5
    // holds w060 to w071, so a lost word names its cell.
    for (size_t c = 0; c < 6; ++c) {
        table.headers.push_back(numbered("Heading%zu", c));
        std::string sentence;
        for (size_t w = 0; w < 12; ++w) {
            words.push_back(numbered("w%03zu", c * 12 + w));
            sentence += words.back() + " ";
        }
        // The first pass creates the table's only row; the later ones add their cell to it.
        if (table.rows.empty()) table.rows.emplace_back();
        table.rows[0].push_back(sentence);
    }
    table.rows[0][5] = "Supercalifragilisticexpialidociouslylongunbrokenword " + table.rows[0][5];
    // Only the first 20 letters are looked for, since the word may be broken further on.
    words.push_back("Supercalifragilistic");
    const std::string text =
        PdfFile(renderDocument(DocumentContent{.title = "Wide", .sections = {table}}, {})).text();
    for (const std::string& word : words) EXPECT_NE(text.find(word), std::string::npos) << word;
    // The first and last words of column 0 stand once each and on different lines.
    EXPECT_EQ(linesWith(text, "w000").size(), 1u);
    EXPECT_EQ(linesWith(text, "w011").size(), 1u);
    EXPECT_NE(linesWith(text, "w000")[0], linesWith(text, "w011")[0]) << "the cell wraps";
}

TEST(ColumnWidths, FillTheWidthFromWhatTheTextsNeed) {
    struct Case {
        std::vector<pdf::TextWidths> needs;
        double total;
        std::vector<double> widths;
    };
    // Needs are {natural, widest word, whole}; no column is cut below 20 for a broken word.
    const Case cases[] = {
        {{{100, 50}, {50, 50}}, 300, {200, 100}},     // room to spare: stretched in proportion
        {{{100, 40}, {300, 100}}, 270, {70, 200}},    // short: widest words, then by lack
        {{{100, 200}, {300, 400}}, 300, {100, 200}},  // a word never counts wider than its text
        // Even the words do not fit: the longest is broken, the others keep theirs.
        {{{1000, 300}, {1000, 100}}, 200, {100, 100}},
        {{{1000, 900}, {60, 60, 60}, {50, 50, 50}}, 300, {190, 60, 50}},
        // What must stay whole does, even in a column with a long word.
        {{{1000, 900, 80}, {1000, 900}}, 200, {100, 100}},
        {{{1000, 900, 150}, {1000, 900}}, 200, {150, 50}},
        // Not even that fits: the least widths, scaled.
        {{{100, 100, 100}, {300, 300, 300}}, 200, {50, 150}},
        {{{0, 0}, {0, 0}}, 100, {50, 50}},  // nothing to measure: shared evenly
        {{}, 100, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> widths = pdf::columnWidths(c.needs, c.total, 20);
        // Stops before the loop indexes c.widths with a list of another length; the last case
        // expects no widths for no columns.
        ASSERT_EQ(widths.size(), c.widths.size());
        // Compared with a tolerance because the widths come from floating-point sums and ratios.
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << i;
    }
}

}  // namespace
}  // namespace medora::testing
