// medora-cli print and report --pdf as a user runs them over the sample laboratory, read back
// with poppler: both documents of an order, every report, English and Arabic, "-" for standard
// output, and refusals that say why and write nothing. PNGs of the printouts go to the build
// folder for a person to look at.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>
#include <regex>
#include <sstream>

#include "cli_run.h"
#include "pdf_reading.h"

namespace medora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Poppler gives shaped Arabic back as presentation forms inside direction marks; compatibility
// normalisation without the marks gives the characters as typed.
std::string plainText(const std::string& text) {
    QString plain = QString::fromStdString(text).normalized(QString::NormalizationForm_KC);
    // These are the marks that open and close a run of one direction, and the right-to-left mark;
    // left in, they would break up the text searched for.
    for (char16_t mark : {u'\u202A', u'\u202B', u'\u202C', u'\u200F'}) plain.remove(QChar(mark));
    return plain.toStdString();
}

// The line end after the last line adds no empty line, so back() is the last row printed.
std::vector<std::string> tsvLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Empty cells between tabs are kept, so an index matches its column, but an empty cell after the
// last tab is dropped.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) out.push_back(cell);
    return out;
}

// Each test starts with the sample laboratory in its own folder. The constructor checks with
// EXPECT because ASSERT returns from the function, which a constructor does not allow.
class CliPrint : public ::testing::Test {
protected:
    CliPrint() { EXPECT_EQ(cli({"sample"}).code, 0); }
    CliRun cli(const std::vector<std::string>& args) { return runCli(dir.file("data"), args); }
    // Prints into a file of the test's folder and reads it back.
    PdfFile printed(std::vector<std::string> args, const std::string& name) {
        // The path goes last, so the arguments must end where a file name is expected, for example
        // with "--pdf".
        args.push_back(dir.file(name));
        const CliRun run = cli(args);
        EXPECT_EQ(run.code, 0) << run.err;
        // A print into a file is silent: anything on either stream fails the calling test.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        return PdfFile(dir.read(name));
    }
    TempDir dir;
};

TEST_F(CliPrint, TheLabReportAndTheBillOfAnOrder) {
    const PdfFile report = printed({"print", "orders", "LAB-0002", "Lab report"}, "report.pdf");
    // The document's own title, not the label "Lab report" by which it was asked for.
    EXPECT_EQ(report.info().at("Title"), "Laboratory report");
    const std::string text = report.text();
    for (const char* expected : {"Your business name", "LABORATORY REPORT", "LAB-0002",
                                 "Zainab Iqbal", "Dr. Daniel Mensah", "Page 1 of 1"})
        EXPECT_THAT(text, HasSubstr(expected));
    const std::vector<std::string> glucose = linesWith(text, "Blood glucose");
    // With exactly one such line, the HIGH found next must belong to the glucose result.
    ASSERT_EQ(glucose.size(), 1u) << text;
    EXPECT_THAT(glucose[0], HasSubstr("HIGH"));
    report.writePngs(MEDORA_PNG_DIR, "cli-lab-report");

    // The label in any letter case; the bill's box without and then with a discount.
    const PdfFile bill = printed({"print", "orders", "LAB-0002", "bill"}, "bill.pdf");
    EXPECT_EQ(bill.info().at("Title"), "Bill");
    std::string billText = bill.text();
    EXPECT_THAT(billText, HasSubstr("BILL"));
    // Each box line is its label, then its amount at the right end.
    auto boxLines = [](const std::string& text, const std::string& label) {
        // After the label only spaces and a whole amount may follow up to the end of the line, so
        // "Total   Rs 1,200" counts, while a line with other words after the label does not. The
        // amounts have no decimals, as the sample prints none.
        const std::regex line("(^|\\s)" + label + "\\s+Rs [0-9,]+\\s*$");
        int count = 0;
        for (const std::string& l : linesWith(text, label)) count += std::regex_search(l, line);
        return count;
    };
    for (const char* label : {"Subtotal", "Total", "Paid", "Due"})
        EXPECT_EQ(boxLines(billText, label), 1) << label;
    // Without a discount the bill leaves the line out instead of printing Rs 0.
    EXPECT_EQ(boxLines(billText, "Discount"), 0);
    // Changes the stored order, so the next print of the same bill has to show it. It goes to the
    // same file name and replaces the first bill.
    ASSERT_EQ(cli({"edit", "orders", "LAB-0002", "discount=250"}).code, 0);
    billText = printed({"print", "orders", "LAB-0002", "Bill"}, "bill.pdf").text();
    EXPECT_EQ(boxLines(billText, "Discount"), 1) << billText;
    EXPECT_THAT(linesWith(billText, "Discount")[0], HasSubstr("Rs 250"));
    PdfFile(dir.read("bill.pdf")).writePngs(MEDORA_PNG_DIR, "cli-bill");
}

TEST_F(CliPrint, EveryReportWithItsTitleAndColumns) {
    // Without a name, report lists the reports, one on each line with its title first, so the loop
    // takes its titles from the program.
    const std::vector<std::string> reports = tsvLines(cli({"report"}).out);
    ASSERT_EQ(reports.size(), 4u);
    for (const std::string& line : reports) {
        const std::string title = cells(line)[0];
        SCOPED_TRACE(title);
        const PdfFile pdf = printed({"report", title, "--pdf"}, "report.pdf");
        EXPECT_EQ(pdf.info().at("Title"), title);
        EXPECT_EQ(pdf.info().at("Page size"), "595 x 842 pts (A4)");
        const std::string text = pdf.text();
        // The heading is printed in capitals, while the title in the file's properties above keeps
        // its own case.
        QString upper = QString::fromStdString(title).toUpper();
        EXPECT_THAT(text, HasSubstr(upper.toStdString()));
        EXPECT_THAT(text, HasSubstr("Page 1 of 1"));
        const std::vector<std::string> table = tsvLines(cli({"report", title}).out);
        ASSERT_GE(table.size(), 2u);
        for (const std::string& heading : cells(table[0])) EXPECT_THAT(text, HasSubstr(heading));
        // The first row's cells, formatted as on screen.
        for (const std::string& cell : cells(table[1]))
            if (!cell.empty()) {
                EXPECT_THAT(text, HasSubstr(cell));
            }
        // `line` refers to the element itself, so comparing addresses picks out the first report
        // and only that one is written as a picture.
        if (&line == &reports.front()) pdf.writePngs(MEDORA_PNG_DIR, "cli-report");
    }
}

TEST_F(CliPrint, InArabicReportCellsFollowTheLanguageAndDocumentsStayEnglish) {
    // The report on screen gives the Arabic word for the total: it is the first cell of the last
    // line.
    const std::vector<std::string> screen =
        tsvLines(cli({"--lang", "ar", "report", "Doctor commissions"}).out);
    ASSERT_GE(screen.size(), 2u);
    // "Total" in Arabic. Poppler cannot map its lam-alef ligature back to letters, so the
    // letters after it stand for the word.
    const std::string total = cells(screen.back())[0];
    const std::string afterLigature = "\u062C\u0645\u0627\u0644\u064A";
    ASSERT_THAT(total, HasSubstr(afterLigature));
    const PdfFile pdf = printed({"--lang", "ar", "report", "Doctor commissions", "--pdf"}, "c.pdf");
    const std::string text = plainText(pdf.text());
    // The amount reads the same in every language, so it finds the totals row without knowing its
    // words. One match is required, or the next check could look at another row.
    ASSERT_EQ(linesWith(text, "Rs 1,088").size(), 1u) << text;
    EXPECT_THAT(linesWith(text, "Rs 1,088")[0], HasSubstr(afterLigature));
    pdf.writePngs(MEDORA_PNG_DIR, "cli-arabic-report");
    EXPECT_THAT(text, HasSubstr("DOCTOR COMMISSIONS"));
    EXPECT_THAT(text, HasSubstr("Dr. Sana Qureshi"));

    // The patient's name in Arabic letters, put into a document whose own words stay English.
    const std::string name = "\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644";
    ASSERT_EQ(cli({"edit", "patients", "Zainab Iqbal", "name=" + name}).code, 0);
    const PdfFile report =
        printed({"--lang", "ar", "print", "orders", "LAB-0002", "Lab report"}, "r.pdf");
    const std::string reportText = plainText(report.text());
    EXPECT_THAT(reportText, HasSubstr("LABORATORY REPORT"));
    EXPECT_THAT(reportText, HasSubstr("Results flagged HIGH or LOW"));
    EXPECT_THAT(reportText, HasSubstr(name));
    // The English words need no Arabic font, so its presence shows that the name was set in a font
    // that has its letters.
    EXPECT_TRUE(report.fonts().count("NotoNaskhArabic-Regular"));
    report.writePngs(MEDORA_PNG_DIR, "cli-arabic-lab-report");
}

// A report printout in each of the seventeen languages: its translated "Total" prints in the
// font of its script, which the PDF embeds.
TEST_F(CliPrint, EveryLanguagePrintsItsTotalInTheFontOfItsScript) {
    // Latin scripts share one font and Arabic and Urdu another, while Chinese, Japanese and Korean
    // each have their own, since the same character is drawn differently in each.
    const std::pair<const char*, const char*> languages[] = {
        {"en", "PublicSans-Regular"},         {"ar", "NotoNaskhArabic-Regular"},
        {"bn", "NotoSansBengali-Regular"},    {"de", "PublicSans-Regular"},
        {"es", "PublicSans-Regular"},         {"fr", "PublicSans-Regular"},
        {"hi", "NotoSansDevanagari-Regular"}, {"id", "PublicSans-Regular"},
        {"ja", "NotoSansCJKjp-Regular"},      {"ko", "NotoSansCJKkr-Regular"},
        {"pt", "PublicSans-Regular"},         {"ru", "NotoSans-Regular"},
        {"sw", "PublicSans-Regular"},         {"tr", "PublicSans-Regular"},
        {"ur", "NotoNaskhArabic-Regular"},    {"vi", "PublicSans-Regular"},
        {"zh", "NotoSansCJKsc-Regular"},
    };
    for (const auto& [language, font] : languages) {
        SCOPED_TRACE(language);
        const std::vector<std::string> screen =
            tsvLines(cli({"--lang", language, "report", "Doctor commissions"}).out);
        ASSERT_GE(screen.size(), 2u);
        // The translated word comes from the program's own output, so the table above needs only
        // the language and the font.
        const std::string total = cells(screen.back())[0];
        const PdfFile pdf =
            printed({"--lang", language, "report", "Doctor commissions", "--pdf"}, "t.pdf");
        const std::vector<std::string> line = linesWith(plainText(pdf.text()), "Rs 1,088");
        ASSERT_EQ(line.size(), 1u) << pdf.text();
        // `language` is a char pointer, and comparing it directly would compare addresses, not
        // letters.
        if (std::string_view(language) == "ar" || std::string_view(language) == "bn") {
            // The lam-alef ligature and the two-part vowel sign are glyphs that stand for no
            // single character: Qt's PDF writer gives them no text, so the rest reads back.
            const QString read = QString::fromStdString(line[0]);
            const QString typed = QString::fromStdString(plainText(total));
            // Counts the characters of the printed line that occur in the word, leaving out
            // spaces, and asks for at least half the word's length: 4 for a word of 8, 3 for one
            // of 7. Their order is not checked.
            int found = 0;
            for (QChar c : read) found += typed.contains(c) && !c.isSpace();
            EXPECT_GE(found, typed.size() / 2) << line[0];
        } else {
            EXPECT_THAT(line[0], HasSubstr(plainText(total)));
        }
        const std::map<std::string, bool> fonts = pdf.fonts();
        // Must come first, as at() throws for a font that is not in the map. The value in the map
        // says whether the font is embedded.
        ASSERT_TRUE(fonts.count(font)) << font;
        EXPECT_TRUE(fonts.at(font)) << font << " is not embedded";
    }
}

TEST_F(CliPrint, ADashWritesThePdfToStandardOutput) {
    const CliRun run = cli({"print", "orders", "LAB-0003", "Bill", "-"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Standard output begins with the PDF's own signature, so no message was printed before it.
    EXPECT_THAT(run.out, StartsWith("%PDF-"));
    const std::string fromFile = printed({"print", "orders", "LAB-0003", "Bill"}, "b.pdf").text();
    // The texts are compared, not the bytes, since a PDF commonly records when it was made.
    EXPECT_EQ(PdfFile(run.out).text(), fromFile);
    EXPECT_THAT(fromFile, HasSubstr("LAB-0003"));
    const CliRun report = cli({"report", "Unpaid bills", "--pdf", "-"});
    ASSERT_EQ(report.code, 0) << report.err;
    EXPECT_EQ(PdfFile(report.out).info().at("Title"), "Unpaid bills");
}

TEST_F(CliPrint, RefusalsSayWhyAndWriteNothing) {
    // Code 2 is for a table, document or report name that is not known, or a missing argument;
    // code 1 is for an order that does not exist. In the case without a document name, FILE is the
    // last of three arguments where four are needed.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"print", "invoices", "LAB-0002", "Bill", "FILE"}, 2, "no table \"invoices\""},
        {{"print", "orders", "LAB-9999", "Bill", "FILE"}, 1, "There is no order \"LAB-9999\"."},
        {{"print", "orders", "LAB-0002", "Receipt", "FILE"},
         2,
         "no document \"Receipt\" for orders; the documents are \"Lab report\", \"Bill\""},
        {{"print", "patients", "MR-0001", "Bill", "FILE"},
         2,
         "no documents are printed from patients"},
        {{"print", "orders", "LAB-0002", "FILE"}, 2, "expects TABLE ID-OR-NUMBER"},
        {{"report", "Weekly takings", "--pdf", "FILE"}, 2, "no report \"Weekly takings\""},
    };
    // The target exists beforehand, so a refusal that opened the file for writing first would show
    // as an emptied file.
    dir.write("kept.pdf", "what was there");
    const std::string ordersBefore = dir.read("data/orders.json.json");
    for (const auto& c : cases) {
        // The cases are const, so FILE is replaced by the real path in a copy.
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
            if (a == "FILE") a = dir.file("kept.pdf");
        const CliRun run = cli(args);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(run.code, c.code);
        EXPECT_THAT(run.err, HasSubstr(c.says));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.read("kept.pdf"), "what was there");
    }
    EXPECT_EQ(dir.read("data/orders.json.json"), ordersBefore);
}

TEST_F(CliPrint, AFileThatCannotBeWrittenIsAFailedPrintInTheUsersLanguage) {
    // The folder in this path does not exist, so the document can be made but not written: a
    // failure with code 1, not a usage mistake.
    const std::string nowhere = dir.file("no-such-folder/r.pdf");
    const CliRun english = cli({"print", "orders", "LAB-0002", "Lab report", nowhere});
    EXPECT_EQ(english.code, 1);
    // The path and the reason follow, so only the fixed beginning is compared.
    EXPECT_THAT(english.err, StartsWith("Could not print this document. Cannot write the file "));
    const CliRun arabic = cli({"--lang", "ar", "report", "Daily collection", "--pdf", nowhere});
    EXPECT_EQ(arabic.code, 1);
    EXPECT_THAT(arabic.err, StartsWith("\u062A\u0639\u0630\u0651\u0631\u062A"));  // "Could not"
    // Nothing on standard output, so a script that reads it cannot take the failure for a result.
    EXPECT_EQ(arabic.out, "");
}

}  // namespace
}  // namespace medora::testing
