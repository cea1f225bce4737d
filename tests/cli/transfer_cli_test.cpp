// medora-cli import, export and report --csv, run as a user runs them.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace medora {
namespace {

using testing::TempDir;

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// Runs the program through the shell, so `args` is one piece of command line and the tests put
// their own quotes around paths and names with spaces.
class TransferCli : public ::testing::Test {
protected:
    CliRun cli(const std::string& args) {
        // popen passes on only one stream, so stderr goes to a file beside the data folder.
        std::string command = std::string(MEDORA_CLI_PATH) + " --data-dir '" + dir.file("data") +
                              "' " + args + " 2>'" + dir.file("stderr") + "'";
        CliRun run{};
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
        // pclose waits for the command to end, so stderr is complete when it is read below. It
        // returns a wait status, from which the exit code has to be taken.
        int status = pclose(pipe);
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.err = dir.read("stderr");
        return run;
    }
    TempDir dir;
};

TEST_F(TransferCli, ImportsAndExportsATable) {
    // A byte order mark, semicolons and CRLF line ends, all to be recognised without an option.
    // The row with only ";" is empty and not counted: three data rows make 2 patients.
    dir.write("patients.csv",
              "\xEF\xBB\xBFName;Phone\r\nAsha Khan;0300\r\n;\r\n=HYPERLINK(\"x\");\r\n");
    CliRun imported = cli("import patients '" + dir.file("patients.csv") + "'");
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "Imported 2 patients.\n");

    // The export uses commas. The name that begins with "=" gets an apostrophe in front, so that a
    // spreadsheet shows it as text and does not run it as a formula.
    CliRun exported = cli("export patients");
    EXPECT_EQ(exported.code, 0) << exported.err;
    // Quotes inside an unquoted field open a quoted part, as spreadsheet programs read them;
    // a file without a gender leaves it empty.
    EXPECT_EQ(exported.out,
              "\xEF\xBB\xBFNumber,Name,Age (years),Gender,Phone,Email,Address,Visits,Unpaid\n"
              "MR-0001,Asha Khan,0.0,,0300,,,0,0.0\n"
              "MR-0002,'=HYPERLINK(x),0.0,,,,,0,0.0\n");

    EXPECT_EQ(cli("export patients '" + dir.file("out.csv") + "'").code, 0);
    EXPECT_EQ(dir.read("out.csv"), exported.out);
}

TEST_F(TransferCli, ARefusedImportSaysWhyAndStoresNothing) {
    // Plain text under a workbook's name: it is read as a workbook and refused, not quietly taken
    // as CSV.
    dir.write("fake.xlsx", "Name\nAsha\n");
    CliRun run = cli("import patients '" + dir.file("fake.xlsx") + "'");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "This XLSX file is not a valid ZIP-based workbook.\n");
    EXPECT_FALSE(dir.exists("data/patients.json.json"));

    dir.write("header.csv", "Name\n");
    run = cli("import patients '" + dir.file("header.csv") + "'");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "The file needs a header row and at least one data row.\n");

    run = cli("import patients '" + dir.file("missing.csv") + "'");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("missing.csv"), std::string::npos);
}

TEST_F(TransferCli, SavesAReportAsCsv) {
    ASSERT_EQ(cli("sample").code, 0);
    // The report's name is in lower case here and capitalised below, and both find the same
    // report.
    CliRun run = cli("report 'daily collection' --csv '" + dir.file("daily.csv") + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    std::string csv = dir.read("daily.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
              "\xEF\xBB\xBF"
              "Date,Orders,Billed,Received,Due\n");
    // "-" sends the same bytes to standard output, byte order mark included.
    EXPECT_EQ(cli("report 'Daily collection' --csv -").out, csv);
}

TEST_F(TransferCli, ReportsUsageMistakes) {
    // Usage mistakes give 2, where a file that cannot be imported gives 1. x.csv does not exist,
    // so "import nosuch x.csv" also shows that the unknown table is noticed before the missing
    // file.
    const char* wrong[] = {"import patients", "import nosuch x.csv",       "export",
                           "export nosuch",   "report Nosuch --csv x.csv", "report Daily --csv"};
    for (const char* args : wrong) EXPECT_EQ(cli(args).code, 2) << args;
}

}  // namespace
}  // namespace medora
