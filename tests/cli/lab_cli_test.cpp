// medora-cli as a user runs it: sample data, then the screens and the changes, in a temporary
// data folder. Assertions avoid what depends on today's date.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace medora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What one run of the program left behind; code is -1 when it did not exit by itself, for example
// when a signal ended it.
struct CliRun {
    int code;
    std::string out, err;
    std::vector<std::string> lines() const {
        std::vector<std::string> v;
        std::istringstream in(out);
        // The line end after the last row adds no empty line, so the number of lines is the number
        // of rows.
        for (std::string line; std::getline(in, line);) v.push_back(line);
        return v;
    }
};

// Within single quotes the shell takes everything literally except the single quote. That one
// closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    // getline gives nothing after a final tab, so an empty last cell is added by hand: "a" and a
    // tab gives "a" and "". Rows without a badge end that way.
    if (!line.empty() && line.back() == '\t') cells.push_back("");
    return cells;
}

// Each test gets its own temporary folder, and each cli() call is a new process. What one command
// leaves for the next can pass only through the files in the data folder.
class LabCli : public ::testing::Test {
protected:
    CliRun cli(const std::vector<std::string>& args) {
        std::string command = quote(MEDORA_CLI_PATH) + " --data-dir " + quote(dir.path() + "/data");
        for (const std::string& a : args) command += " " + quote(a);
        // The output files lie beside the data folder, not in it, and each run overwrites those of
        // the run before.
        command += " >" + quote(dir.file("out")) + " 2>" + quote(dir.file("err"));
        int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code, so the code has to be taken out of
        // it.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out"), dir.read("err")};
    }
    // The whole stored text, so that reading it before and after a command shows whether the
    // command changed anything.
    std::string dataFile(const std::string& name) {
        return dir.read("data/" + name + ".json.json");
    }
    TempDir dir;
};

TEST_F(LabCli, SampleDashboardListAndReport) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    CliRun dash = cli({"dashboard"});
    ASSERT_EQ(dash.code, 0) << dash.err;
    auto lines = dash.lines();
    // Four figures, two headings, one pending order and two that are ready: 4 + 2 + 1 + 2.
    ASSERT_EQ(lines.size(), 9u) << dash.out;
    EXPECT_EQ(lines[0], "Orders today\t1");
    EXPECT_EQ(lines[1], "Reports pending\t1");
    EXPECT_THAT(lines[2], StartsWith("Revenue this month\tRs "));
    EXPECT_EQ(lines[3], "Unpaid bills\tRs 2,250");
    EXPECT_EQ(lines[4], "## Reports pending");
    // A row has three cells: title, details and badge. The details hold a date, so only their
    // start and end are checked.
    EXPECT_THAT(split(lines[5]),
                ElementsAre("LAB-0004", StartsWith("Arjun Mehta \u00b7 Dr. Daniel Mensah \u00b7 "),
                            "Sample collected"));
    EXPECT_THAT(lines[5], HasSubstr(" \u00b7 Tests: 3 \u00b7 Total: Rs 1,800\t"));
    EXPECT_EQ(lines[6], "## Ready to deliver");
    EXPECT_THAT(lines[7], StartsWith("LAB-0002\t"));
    EXPECT_THAT(lines[8], StartsWith("LAB-0003\t"));

    CliRun list = cli({"list", "orders"});
    ASSERT_EQ(list.lines().size(), 4u);
    // The newest order comes first.
    EXPECT_THAT(split(list.lines()[0]), ElementsAre("LAB-0004", ::testing::_, "Sample collected"));
    EXPECT_THAT(split(list.lines()[3]), ElementsAre("LAB-0001", ::testing::_, "Delivered"));
    // A list can be named by its title, and the search ignores case: "hb" finds the code HB as
    // well as the name HbA1c.
    EXPECT_THAT(cli({"list", "Test catalogue", "--search", "hb"}).lines(),
                ElementsAre("Haemoglobin\tHB \u00b7 Haematology \u00b7 Rs 300\t",
                            "HbA1c\tA1C \u00b7 Biochemistry \u00b7 Rs 1,500\t"));
    EXPECT_EQ(cli({"list", "orders", "--filter", "Reported"}).lines().size(), 2u);
    // Finding nothing is not an error: the code is 0 and the notice goes to the error output, so
    // the normal output holds rows only.
    CliRun none = cli({"list", "orders", "--search", "nobody at all"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_THAT(none.err, HasSubstr("No matches"));

    CliRun unpaid = cli({"report", "unpaid bills"});
    ASSERT_EQ(unpaid.code, 0) << unpaid.err;
    // The heading, one unpaid order and the total.
    ASSERT_EQ(unpaid.lines().size(), 3u);
    EXPECT_EQ(unpaid.lines()[0], "Order\tPatient\tDate\tTotal\tPaid\tDue");
    EXPECT_THAT(split(unpaid.lines()[1]), ElementsAre("LAB-0002", "Zainab Iqbal", ::testing::_,
                                                      "Rs 2,250", "Rs 0", "Rs 2,250"));
    // Five tabs for six columns; the cells between the label and the sum stay empty.
    EXPECT_EQ(unpaid.lines()[2], "Total\t\t\t\t\tRs 2,250");
    EXPECT_THAT(cli({"report", "Revenue by test"}).lines()[1], "HbA1c\t1\tRs 1,500");
}

TEST_F(LabCli, ShowMessageAndTheOrderWorkflow) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    CliRun show = cli({"show", "orders", "LAB-0004"});
    ASSERT_EQ(show.code, 0) << show.err;
    auto lines = show.lines();
    EXPECT_EQ(lines[0], "# Order \u00b7 LAB-0004");
    EXPECT_EQ(lines[1], "Badge\tSample collected");
    EXPECT_EQ(lines[2], "Number\tLAB-0004");
    EXPECT_EQ(lines[3], "Patient\tArjun Mehta");
    // An empty field is shown as a dash, not left out.
    EXPECT_THAT(lines, ::testing::Contains("Remarks on report\t\u2014"));
    EXPECT_THAT(lines, ::testing::Contains("Results entered\t0 of 3"));
    EXPECT_THAT(lines, ::testing::Contains("Action\tEnter results"));
    EXPECT_THAT(lines,
                ::testing::Not(::testing::Contains("Action\tReceive payment")));  // paid in full
    EXPECT_THAT(lines, ::testing::Contains("## Tests in this order"));
    EXPECT_EQ(lines.back(), "Hepatitis C antibody\tNormal range: Non-reactive\tPending");

    // The phone number, a tab, then the text. The balance is the amount the dashboard lists as
    // unpaid.
    EXPECT_EQ(cli({"message", "LAB-0002"}).out,
              "+92 301 5550121\tDear Zainab Iqbal, your lab report (LAB-0002) is ready. Balance "
              "due: Rs 2,250. \n");

    // Results by test code or name; all in, so the order is reported.
    CliRun enter = cli({"action", "orders", "LAB-0004", "Enter results", "CREA=1.4",
                        "alt (sgpt)=30", "HCV=Non-reactive"});
    ASSERT_EQ(enter.code, 0) << enter.err;
    // The raw output is split, not its lines, so the line end stays in the last cell.
    EXPECT_THAT(split(enter.out), ElementsAre("LAB-0004", ::testing::_, "Ready\n"));
    // 1.4 lies above the upper limit of 1.2, hence "High".
    EXPECT_THAT(cli({"show", "orders", "LAB-0004"}).out,
                HasSubstr("Serum creatinine\t1.4 \u00b7 Normal range: 0.6 \u2013 1.2\tHigh"));

    // The amount is read as in the form, currency sign and comma included: 2,250 less 1,000 leaves
    // 1,250 due.
    CliRun pay = cli({"action", "orders", "LAB-0002", "Receive payment", "amount=Rs 1,000"});
    ASSERT_EQ(pay.code, 0) << pay.err;
    EXPECT_THAT(cli({"show", "orders", "LAB-0002"}).out, HasSubstr("Due\tRs 1,250\n"));
    ASSERT_EQ(cli({"action", "orders", "LAB-0002", "Mark delivered"}).code, 0);
    // LAB-0001 was delivered in the sample data already, and LAB-0002 has just joined it.
    EXPECT_THAT(cli({"list", "orders", "--filter", "delivered"}).lines(), ::testing::SizeIs(2));
}

TEST_F(LabCli, RefusalsExitWithOneAndChangeNothing) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    // Taken after the sample is written and compared after all the refusals, so a change by any of
    // them would show.
    const std::string orders = dataFile("orders"), tests = dataFile("tests");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"delete", "tests", "Haemoglobin"},
         "This record is used by 2 other records (test Haemoglobin). Delete or change those "
         "first.\n"},
        {{"action", "orders", "LAB-0001", "Receive payment", "amount=10"},
         "\"Receive payment\" is not offered for LAB-0001 now.\n"},
        {{"action", "orders", "LAB-0002", "Receive payment", "amount=-10"},
         "The amount received must be 0 or more.\n"},
        {{"action", "orders", "LAB-0002", "Receive payment", "amount=ten"},
         "Amount received: Enter a number\n"},
        {{"new", "orders", "doctor=Dr. Sana Qureshi"}, "Patient is required.\n"},
        {{"new", "tests", "name=Ferritin", "price="}, "Price is required.\n"},
        {{"edit", "orders", "LAB-0001", "patient="}, "Patient is required.\n"},
        {{"edit", "orders", "LAB-0001", "status=Lost"},
         "Status: Choose one of Registered, Sample collected, In progress, Reported, Delivered.\n"},
        {{"show", "orders", "LAB-0099"}, "There is no order \"LAB-0099\".\n"},
    };
    // A refusal writes its sentence to the error output only and exits with 1. An amount of -10 is
    // a number and fails the payment's own rule, while "ten" already fails the reading of the
    // field, so their messages differ.
    for (const Case& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dataFile("orders"), orders);
    EXPECT_EQ(dataFile("tests"), tests);
    // The refused new order must not use up a number: the counter stays at 4, so the next order
    // will be LAB-0005.
    EXPECT_EQ(dir.read("data/counters.json.json"), R"({"patients":4,"orders":4})");

    // Code 2 is for commands that make no sense at all: an unknown list, action, report or field,
    // or a count that is not a number. "Fly" belongs here, while "Receive payment" above exists
    // but is not offered for that order, which gives 1.
    for (const std::vector<std::string>& usage :
         std::vector<std::vector<std::string>>{{"list", "invoices"},
                                               {"action", "orders", "LAB-0001", "Fly"},
                                               {"report", "Profit"},
                                               {"new", "orders", "colour=red"},
                                               {"generate", "--orders", "many"}})
        EXPECT_EQ(cli(usage).code, 2) << usage[0];
}

TEST_F(LabCli, NewEditAndDeleteThroughTheFormsRules) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    // The name is trimmed, and "male" is stored as the choice "Male", as the patients file shows
    // further down.
    EXPECT_EQ(cli({"new", "patients", "name=  Omar Khan ", "age=41", "gender=male"}).out,
              "Omar Khan\n");
    // The patient is found by name whatever the case, and the command prints the new order's
    // number, which later steps use to refer to it.
    EXPECT_EQ(
        cli({"new", "orders", "patient=omar khan", "doctor=Dr. Sana Qureshi", "date=5 Mar 2025"})
            .out,
        "LAB-0005\n");
    EXPECT_EQ(cli({"new", "items", "order=LAB-0005", "test=Haemoglobin"}).out, "Haemoglobin\n");
    // Brackets mean a negative number, so (50) is stored as -50.0.
    EXPECT_EQ(cli({"edit", "orders", "LAB-0005", "discount=(50)", "paid=Rs 1,200.50"}).code, 0);
    std::string orders = dataFile("orders");
    // As the form stores them: defaults first, then every field, numbers read leniently.
    EXPECT_THAT(orders,
                HasSubstr("\"date\":\"2025-03-05\",\"status\":\"Registered\",\"patient\":"));
    // The edit changed two fields; the number given at creation is still there.
    EXPECT_THAT(
        orders,
        HasSubstr("\"discount\":-50.0,\"paid\":1200.5,\"remarks\":\"\",\"number\":\"LAB-0005\""));
    // Fields that were not given are stored as empty text, and the age as a real, 41.0.
    EXPECT_THAT(dataFile("patients"),
                HasSubstr("\"gender\":\"Male\",\"name\":\"Omar Khan\",\"age\":41.0,"
                          "\"phone\":\"\",\"email\":\"\",\"address\":\"\",\"number\":\"MR-0005\""));
    // Deleting the order takes its test with it.
    ASSERT_EQ(cli({"delete", "orders", "LAB-0005"}).code, 0);
    EXPECT_THAT(dataFile("orders"), ::testing::Not(HasSubstr("LAB-0005")));
    // The four sample orders remain.
    EXPECT_EQ(cli({"list", "orders"}).lines().size(), 4u);
    EXPECT_THAT(dataFile("items"), ::testing::Not(HasSubstr("Haemoglobin")));
}

TEST_F(LabCli, GenerateFillsAnEmptyFolderAndTheDashboardCutsListsAtEight) {
    // No sample is loaded first, since generate wants an empty folder. The fixed seed makes the
    // run repeatable.
    CliRun gen = cli({"generate", "--orders", "3000", "--seed", "3"});
    ASSERT_EQ(gen.code, 0) << gen.err;
    auto lines = gen.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_THAT(split(lines[0]), ElementsAre("orders", "3000", ::testing::_));
    EXPECT_THAT(split(lines[3]), ElementsAre("tests", "200", ::testing::_));

    auto dash = cli({"dashboard"}).lines();
    int pending = std::stoi(split(dash[1])[1]);
    // The checks below need a list long enough to be cut.
    ASSERT_GT(pending, 9);
    ASSERT_EQ(dash[4], "## Reports pending");
    EXPECT_EQ(dash[13], "and " + std::to_string(pending - 8) + " more");

    // The folder holds the 3000 orders now, so a second run is refused.
    CliRun again = cli({"generate", "--orders", "10"});
    EXPECT_EQ(again.code, 1);
    EXPECT_THAT(again.err, HasSubstr("already holds records"));
}

}  // namespace
}  // namespace medora::testing
