// The laboratory's printouts as they come out of the PDF: results with Pending and HIGH/LOW,
// the bill's money box, an Arabic patient name, the embedded fonts; and PNGs of the pages in
// the build folder for a person to look at.

#include <gtest/gtest.h>

#include <QString>
#include <regex>
#include <sstream>

#include "documents/pdf/pdf_renderer.h"
#include "documents/report_printout.h"
#include "lab/lab_documents.h"
#include "lab_fixture.h"
#include "pdf_reading.h"

namespace medora::testing {
namespace {

const BusinessDetails kBusiness{"City Diagnostic Lab", "12 Mall Road\nLahore", "+92 42 555 0101",
                                "Reports are valid only with a signature."};

class LabPrintouts : public LabTest {
protected:
    LabPrintouts() {
        ReportedOrder r = addReportedOrder();
        patient = r.patient;
        order = r.order;
        set(order, {{"remarks", "Fasting sample."}});
    }
    RecordPtr patient, order;
};

TEST_F(LabPrintouts, LabReportShowsPendingAndFlagsOnTheirRows) {
    PdfFile pdf(renderDocument(labReportDocument(*order, store()), kBusiness));
    const std::string text = pdf.text();
    const std::pair<const char*, std::vector<std::string>> rows[] = {
        {"Haemoglobin", {"10.8", "g/dL", "12 \u2013 16", "LOW"}},
        {"Total cholesterol", {"228", "mg/dL", "\u2013 200", "HIGH"}},
        {"Platelet count", {"Pending", "150 \u2013 400"}},
    };
    for (const auto& [test, cells] : rows) {
        const std::vector<std::string> lines = linesWith(text, test);
        ASSERT_EQ(lines.size(), 1u) << test;
        for (const std::string& cell : cells)
            EXPECT_NE(lines[0].find(cell), std::string::npos) << test << ": " << cell;
    }
    EXPECT_EQ(linesWith(text, "Platelet count")[0].find("LOW"), std::string::npos);
    EXPECT_EQ(linesWith(text, "Platelet count")[0].find("HIGH"), std::string::npos);
    for (const char* expected :
         {"Haematology", "Biochemistry", "35 years / Male", "Fasting sample.", "Lab technologist",
          "Pathologist", "LABORATORY REPORT", "LAB-0042", "05 Mar 2025",
          "Reports are valid only with a signature."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(pdf.info()["Title"], "Laboratory report");
}

TEST_F(LabPrintouts, BillTotalsWithAndWithoutDiscount) {
    struct Case {
        double discount;
        std::vector<std::pair<std::string, std::string>> lines;
    };
    const Case cases[] = {
        {0,
         {{"Subtotal", "Rs 2,100"},
          {"Total", "Rs 2,100"},
          {"Paid", "Rs 600"},
          {"Due", "Rs 1,500"}}},
        {100,
         {{"Subtotal", "Rs 2,100"},
          {"Discount", "Rs 100"},
          {"Total", "Rs 2,000"},
          {"Paid", "Rs 600"},
          {"Due", "Rs 1,400"}}},
    };
    for (const Case& c : cases) {
        set(order, {{"discount", c.discount}});
        const std::string text =
            PdfFile(renderDocument(billDocument(*order, store()), kBusiness)).text();
        for (const auto& [label, value] : c.lines) {
            std::vector<std::string> lines = linesWith(text, "  " + value);
            bool onOneLine = false;
            for (const std::string& line : lines)
                onOneLine = onOneLine || line.find(label) != std::string::npos;
            EXPECT_TRUE(onOneLine) << label << " " << value << " in:\n" << text;
        }
        EXPECT_EQ(linesWith(text, "Discount").size(), c.discount > 0 ? 1u : 0u);
        EXPECT_NE(text.find("BILL"), std::string::npos);
    }
}

TEST_F(LabPrintouts, ArabicNameComesBackAsTheSameCharactersInTheThreeFonts) {
    const std::string name =
        "\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644";  // Zainab Iqbal
    set(patient, {{"name", name}});
    PdfFile pdf(renderDocument(labReportDocument(*order, store()), kBusiness));
    const std::vector<std::string> lines = linesWith(pdf.text(), "Patient  ");
    ASSERT_EQ(lines.size(), 1u) << pdf.text();
    // Poppler reads shaped letters back as their presentation forms, the same characters
    // under compatibility normalisation; it also marks the right-to-left run.
    QString read = QString::fromStdString(lines[0]).normalized(QString::NormalizationForm_KC);
    read.remove(QChar(0x202B)).remove(QChar(0x202C));
    EXPECT_TRUE(read.contains(QString::fromStdString(name))) << lines[0];
    const std::map<std::string, bool> fonts = pdf.fonts();
    for (const char* font : {"PublicSans-Regular", "PublicSans-Bold", "NotoNaskhArabic-Regular"}) {
        ASSERT_TRUE(fonts.count(font)) << font;
        EXPECT_TRUE(fonts.at(font)) << font << " is not embedded";
    }
}

// A name typed as one 200-letter word breaks, visibly, in its own column; every date and amount
// of the table stays whole on its line.
TEST_F(LabPrintouts, OneLongWordLeavesDatesAndAmountsWhole) {
    std::string name;
    for (int i = 0; i < 20; ++i) name += "abcdefghi" + std::to_string(i % 10);
    set(patient, {{"name", name}});
    app.loadSampleData();
    const ReportDef& unpaid = def().reports.back();
    ASSERT_EQ(unpaid.title, "Unpaid bills");
    const PdfFile pdf(renderDocument(
        reportPrintout(unpaid.title, unpaid.build(store()), app.moneyFormat(), Date{2025, 3, 7}),
        kBusiness));
    pdf.writePngs(MEDORA_PNG_DIR, "long-word");
    const std::string text = pdf.text();
    for (const char* whole :
         {"LAB-0042", "05 Mar 2025", "Rs 2,100", "Rs 600", "Rs 1,500", "Rs 2,250", "Rs 0"})
        EXPECT_NE(text.find(whole), std::string::npos) << whole << " in:\n" << text;
    // The name's pieces, one a line, each but the last ending with the hyphen of its break.
    const std::regex piece("^[a-i0-9]{4,}-?$");
    std::vector<std::string> pieces;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        if (std::regex_match(word, piece) && word.find_first_of("abcdefghi") != std::string::npos)
            pieces.push_back(word);
    ASSERT_GT(pieces.size(), 3u) << text;
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        EXPECT_EQ(pieces[i].back() == '-', !last) << pieces[i] << " in:\n" << text;
        joined += last ? pieces[i] : pieces[i].substr(0, pieces[i].size() - 1);
    }
    EXPECT_EQ(joined, name);
}

// An Arabic lab: values typed left to right inside its Arabic paragraphs (the phone in the
// address, a clinic's English name, an English sentence ending the footer) come back from the
// text layer in the order they were typed, with their punctuation where it was written.
TEST_F(LabPrintouts, LeftToRightValuesInArabicParagraphsReadAsTyped) {
    ReportedOrder r = addReportedOrder();
    set(r.patient, {{"name", "\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644"}});
    set(r.doctor, {{"name", "\u062F. \u0623\u062D\u0645\u062F"}, {"clinic", "City Clinic"}});
    const BusinessDetails arabic{
        "\u0645\u062E\u062A\u0628\u0631 \u0627\u0644\u0634\u0641\u0627\u0621",
        "\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u06A9\n"
        "\u0647\u0627\u062A\u0641: +92 300 5550120\n"
        "\u0633\u0627\u0639\u0627\u062A \u0627\u0644\u0639\u0645\u0644 8.30\u201317.45",
        "+92 42 555 0101",
        "\u0634\u0643\u0631\u0627 \u0644\u0632\u064A\u0627\u0631\u062A\u0643\u0645. Thank you."};
    const PdfFile pdf(renderDocument(labReportDocument(*r.order, store()), arabic));
    pdf.writePngs(MEDORA_PNG_DIR, "arabic-values");
    const std::string text = pdf.text();
    const struct {
        const char* what;
        std::string expected;
    } cases[] = {
        {"phone in the address", "+92 300 5550120"},
        {"opening hours, a range without letters", "8.30\u201317.45"},
        {"the business phone", "+92 42 555 0101"},
        {"the sample number", textOf(*r.order, "number")},
        {"the record number", textOf(*r.patient, "number")},
        {"the clinic after an Arabic name", "City Clinic"},
        {"the English sentence of the footer", "Thank you."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    EXPECT_EQ(text.find(".Thank you"), std::string::npos) << "the full stop moved to the front";
    EXPECT_EQ(text.find("5550120 300"), std::string::npos) << "the number's groups swapped";
    EXPECT_EQ(text.find("17.45\u20138.30"), std::string::npos) << "the range's ends swapped";
    // The isolates draw nothing and come back as nothing.
    for (const char* mark : {"\u2066", "\u2067", "\u2068", "\u2069"})
        EXPECT_EQ(text.find(mark), std::string::npos);
}

// PNGs of the three kinds of printout, and an Arabic one, for a person to look at.
TEST_F(LabPrintouts, PagesAsPictures) {
    const std::string dir = MEDORA_PNG_DIR;
    PdfFile(renderDocument(labReportDocument(*order, store()), kBusiness))
        .writePngs(dir, "lab-report");
    set(order, {{"discount", 100}});
    PdfFile(renderDocument(billDocument(*order, store()), kBusiness)).writePngs(dir, "bill");

    app.loadSampleData();
    const ReportDef& report = def().reports.front();
    const DocumentContent printout =
        reportPrintout(report.title, report.build(store()), app.moneyFormat(), Date{2025, 3, 7});
    PdfFile(renderDocument(printout, kBusiness)).writePngs(dir, "report");

    set(patient, {{"name", "\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644"}});
    BusinessDetails arabic{"\u0645\u062E\u062A\u0628\u0631 \u0627\u0644\u0634\u0641\u0627\u0621",
                           "\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u06A9\u060C "
                           "\u0644\u0627\u06C1\u0648\u0631",
                           "", ""};
    PdfFile(renderDocument(labReportDocument(*order, store()), arabic)).writePngs(dir, "arabic");
    EXPECT_TRUE(std::filesystem::exists(dir + "/arabic-1.png"));

    // A table that continues over pages, with a cell taller than a page, and a totals box.
    DocumentTable table{.title = "Samples", .headers = {"Sample", "Remarks", "Amount"}};
    std::string tall;
    for (int i = 1; i <= 90; ++i) tall += "Remark line " + std::to_string(i) + "\n";
    for (int i = 1; i <= 60; ++i)
        table.rows.push_back(
            {"LAB-" + std::to_string(1000 + i), i == 30 ? tall : "Fasting", "Rs 1,250"});
    table.numericColumns = {2};
    DocumentContent split{
        .title = "Continued", .sections = {table}, .totals = {{"Total", "Rs 75,000"}}};
    PdfFile(renderDocument(split, kBusiness)).writePngs(dir, "continued");
}

}  // namespace
}  // namespace medora::testing
