// Workbooks saved by LibreOffice Calc, openpyxl and XlsxWriter read as those programs show them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "transfer/import_sheet.h"
#include "transfer/xlsx_reader.h"

namespace medora {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string, which the caller checks.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(MEDORA_TEST_FIXTURES) + "/xlsx/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The tables start in column C, which explains the two blank cells in front. The boolean texts are
// parameters because they depend on the program that saved the file.
Rows expected(const char* trueText, const char* falseText) {
    return {{"", "", "Patient Name", "Age (years)", "Visit", "Born", "Insured", "Ratio"},
            {"", "", "Asha Khan", "34", "2024-03-05", "1990-12-31", trueText, ""},
            {"", "", "Ravi, \"Jr\"", "7.5", "2024-01-01", "", falseText, "0.25"}};
}

TEST(XlsxFixtures, ReadAsTheirProgramsShowThem) {
    // The 1904 files count days from another start, yet must give the same dates as the others.
    const std::pair<const char*, Rows> cases[] = {
        // Calc stores booleans as the numbers 1 and 0.
        {"libreoffice.xlsx", expected("1", "0")},
        {"libreoffice-1904.xlsx", expected("1", "0")},
        {"openpyxl.xlsx", expected("TRUE", "FALSE")},
        {"openpyxl-1904.xlsx", expected("TRUE", "FALSE")},
        {"xlsxwriter.xlsx", expected("TRUE", "FALSE")},
    };
    for (const auto& [name, rows] : cases) {
        std::string bytes = fixture(name);
        // Stops at a fixture that could not be loaded, before the reader refuses it with a
        // misleading message.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(readXlsxRows(bytes).toLists(), rows) << name;
    }
}

TEST(XlsxFixtures, BecomeAnImportSheet) {
    ImportSheet sheet = readImportFile(fixture("libreoffice.xlsx"), "Patients.XLSX");
    // The blank leading columns are named by position, and "Age (years)" loses its space and
    // parentheses.
    EXPECT_EQ(sheet.headers,
              (std::vector<std::string>{"column1", "column2", "patientname", "ageyears", "visit",
                                        "born", "insured", "ratio"}));
    ASSERT_EQ(sheet.rowCount(), 2u);
    EXPECT_EQ(sheet.value(1, "patientname"), "Ravi, \"Jr\"");
    EXPECT_EQ(sheet.value(1, "born"), "");
}

}  // namespace
}  // namespace medora
