/*
 * Builds the lab report, the bill and the patient message from an order in the store and compares
 * the resulting content piece by piece: titles, label and value pairs, table rows, totals and
 * notes. The fixture stores one reported order with its patient, doctor, tests and items before
 * each test. A test then changes a record through set, which stores the new version and re-points
 * the member, and builds again. Documents look up the patient, doctor and tests by the ids in the
 * order, so a changed or missing record shows in the next build without touching the order.
 */
#include <gmock/gmock.h>

#include "lab/lab_documents.h"
#include "lab/patient_message.h"
#include "lab_fixture.h"
#include "transfer/import_rows.h"
#include "transfer/import_sheet.h"

namespace medora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Expected closing note of the lab report. The order's remarks, when there are any, stand before
// it on a line of their own.
const char* const kNote =
    "Results flagged HIGH or LOW are outside the normal range. Please discuss them with your "
    "doctor.";

// GoogleTest constructs the fixture anew for each test, so edits to the order or the settings do
// not carry over to the next one.
class DocumentsTest : public LabTest {
protected:
    // The records are copied into members because set takes its pointer by reference and replaces
    // it with the stored version.
    DocumentsTest() {
        ReportedOrder r = addReportedOrder();
        patient = r.patient;
        doctor = r.doctor;
        hb = r.hb;
        chol = r.chol;
        plt = r.plt;
        order = r.order;
    }
    RecordPtr patient, doctor, hb, chol, plt, order;
};

TEST_F(DocumentsTest, LabReportGroupsResultsByDepartmentInFirstSeenOrder) {
    // The items were stored as haemoglobin, cholesterol, platelets. Haematology is met first and
    // so comes first, and the platelet count joins that section although a Biochemistry item lies
    // between the two.
    DocumentContent doc = labReportDocument(*order, store());
    EXPECT_EQ(doc.title, "Laboratory report");
    EXPECT_EQ(doc.subtitle, "LAB-0042");
    EXPECT_EQ(doc.dateLine, "05 Mar 2025");
    // The stored age is 34.5 and prints as 35, rounded to whole years. The clinic follows the
    // doctor's name after a comma.
    EXPECT_THAT(doc.info,
                ElementsAre(Pair("Patient", "Bilal Ahmed"), Pair("Patient number", "MR-0007"),
                            Pair("Age / gender", "35 years / Male"),
                            Pair("Referred by", "Dr. Sana Qureshi, City Clinic")));
    ASSERT_EQ(doc.sections.size(), 2u);
    EXPECT_EQ(doc.sections[0].title, "Haematology");
    EXPECT_THAT(doc.sections[0].headers,
                ElementsAre("Test", "Result", "Unit", "Normal range", "Flag"));
    // 10.8 is below the low bound of 12, hence LOW. The empty platelet result prints as Pending
    // and gets no flag, and its unit is blank because that test has none stored.
    EXPECT_THAT(doc.sections[0].rows,
                ElementsAre(ElementsAre("Haemoglobin", "10.8", "g/dL", "12 \u2013 16", "LOW"),
                            ElementsAre("Platelet count", "Pending", "", "150 \u2013 400", "")));
    EXPECT_EQ(doc.sections[1].title, "Biochemistry");
    // This test has a high bound and no low one, so the range keeps its dash with nothing in front
    // of it. 228 is above 200, hence HIGH.
    EXPECT_THAT(doc.sections[1].rows, ElementsAre(ElementsAre("Total cholesterol", "228", "mg/dL",
                                                              " \u2013 200", "HIGH")));
    for (const DocumentTable& t : doc.sections) {
        EXPECT_TRUE(t.numericColumns.empty());
        EXPECT_FALSE(t.totalsRow);
    }
    EXPECT_TRUE(doc.totals.empty());
    EXPECT_EQ(doc.notes, kNote);
    EXPECT_THAT(doc.signatures, ElementsAre("Lab technologist", "Pathologist"));

    set(order, {{"remarks", "Fasting sample."}});
    EXPECT_EQ(labReportDocument(*order, store()).notes, std::string("Fasting sample.\n") + kNote);
}

TEST_F(DocumentsTest, LabReportOfAnOrderWhoseRecordsAreGone) {
    // Both ids match no record, and the order has neither a number nor a date. The report must
    // still build, with blank values and the four labels in place.
    RecordPtr bare = addOrder({{"patient", "deleted"}, {"doctor", "deleted"}});
    addItem(bare, nullptr, "Positive");
    addItem(bare, addTest({{"name", "Odd"}, {"category", ""}}), "1");
    DocumentContent doc = labReportDocument(*bare, store());
    EXPECT_EQ(doc.subtitle, "");
    EXPECT_EQ(doc.dateLine, "");
    EXPECT_THAT(doc.info, ElementsAre(Pair("Patient", ""), Pair("Patient number", ""),
                                      Pair("Age / gender", ""), Pair("Referred by", "")));
    // A missing test and a test of no department both print under "Other".
    ASSERT_EQ(doc.sections.size(), 1u);
    EXPECT_EQ(doc.sections[0].title, "Other");
    // A result whose test is missing still gets a row. Its name, unit and range are blank, and
    // without a range there is no flag.
    EXPECT_THAT(doc.sections[0].rows, ElementsAre(ElementsAre("", "Positive", "", "", ""),
                                                  ElementsAre("Odd", "1", "", "", "")));
}

TEST_F(DocumentsTest, AgeAndGenderLeaveOutWhatIsEmpty) {
    // Zero and an empty value both count as no age, and the separator goes with it. 2.5 gives 3,
    // so halves round up rather than to the nearest even number.
    const std::pair<Value, std::string> cases[] = {
        {0, "Male"}, {Value(), "Male"}, {45, "45 years / Male"}, {2.5, "3 years / Male"}};
    for (const auto& [age, text] : cases) {
        set(patient, {{"age", age}});
        // Entry 2 of info is the "Age / gender" pair. The order is unchanged here; the new age
        // arrives through the patient record.
        EXPECT_EQ(labReportDocument(*order, store()).info[2].second, text);
    }
    set(patient, {{"gender", ""}});
    // The age is still 2.5 from the last case, so dropping the gender leaves "3 years" without the
    // slash.
    EXPECT_EQ(labReportDocument(*order, store()).info[2].second, "3 years");
    // Ages past what rounds exactly print as stored, never overflowed.
    const std::pair<Value, std::string> large[] = {{1e20, "100000000000000000000 years"},
                                                   {"1e300", "1e300 years"}};
    for (const auto& [age, text] : large) {
        set(patient, {{"age", age}});
        EXPECT_EQ(labReportDocument(*order, store()).info[2].second, text);
    }
}

TEST_F(DocumentsTest, ANewPatientAndANewTestStartWithNothingChosen) {
    // Only the name is supplied, so the gender read below is whatever newRecord left there.
    const RecordPtr fresh =
        app.saveRecord(*app.newRecord(def().tableByKey("patients")), {{"name", "Asha Rao"}});
    EXPECT_EQ(textOf(*fresh, "gender"), "");
    const RecordPtr test = app.saveRecord(*app.newRecord(def().tableByKey("tests")),
                                          {{"name", "Ferritin"}, {"price", 900}});
    EXPECT_EQ(textOf(*test, "category"), "");
    // An import without a gender column leaves it empty too.
    importRows(app, def().tableByKey("patients"), readImportFile("Name,Age\nNoor,30\n", "p.csv"));
    EXPECT_EQ(textOf(*store().recordsOf("patients").back(), "gender"), "");
    // Other choices still start with their first option.
    EXPECT_EQ(textOf(*app.newRecord(def().tableByKey("tests")), "sample"), "Blood");
    EXPECT_EQ(textOf(*app.newRecord(def().tableByKey("orders")), "status"), "Registered");

    set(order, {{"patient", fresh->id}});
    // The new item is stored last and its test has no department, so it opens an "Other" section
    // after the two existing ones.
    addItem(order, test, "45");
    const DocumentContent doc = labReportDocument(*order, store());
    EXPECT_EQ(doc.info[2], (std::pair<std::string, std::string>("Age / gender", "")));
    EXPECT_EQ(doc.sections.back().title, "Other");
    EXPECT_THAT(doc.sections.back().rows.back(), ElementsAre("Ferritin", "45", "", "", ""));
}

TEST_F(DocumentsTest, BillListsPricesAndTheMoneyBox) {
    app.saveSettings({{"currency", "KSh"}, {"decimals", 2}});  // documents keep whole amounts
    DocumentContent doc = billDocument(*order, store());
    EXPECT_EQ(doc.title, "Bill");
    EXPECT_EQ(doc.subtitle, "LAB-0042");
    EXPECT_THAT(doc.info,
                ElementsAre(Pair("Patient", "Bilal Ahmed"), Pair("Phone", "+92 300 5550120")));
    ASSERT_EQ(doc.sections.size(), 1u);
    // The bill has one table for all tests, without a section title, where the lab report has one
    // per department.
    EXPECT_FALSE(doc.sections[0].title);
    EXPECT_THAT(doc.sections[0].headers, ElementsAre("Test", "Code", "Price"));
    // Prices are bare numbers with a thousands separator; the currency appears in the totals only.
    EXPECT_THAT(doc.sections[0].rows, ElementsAre(ElementsAre("Haemoglobin", "HB", "300"),
                                                  ElementsAre("Total cholesterol", "CHOL", "1,500"),
                                                  ElementsAre("Platelet count", "PLT", "300")));
    // Columns count from zero, so 2 is Price.
    EXPECT_EQ(doc.sections[0].numericColumns, (std::set<size_t>{2}));
    // 300 + 1,500 + 300 gives 2,100, and 2,100 less the 600 paid leaves 1,500. With a discount of
    // 0 there is no Discount line.
    EXPECT_THAT(doc.totals, ElementsAre(Pair("Subtotal", "KSh 2,100"), Pair("Total", "KSh 2,100"),
                                        Pair("Paid", "KSh 600"), Pair("Due", "KSh 1,500")));
    EXPECT_EQ(doc.notes, "");
    EXPECT_TRUE(doc.signatures.empty());
}

TEST_F(DocumentsTest, BillWithDiscountOverpaymentAndAMissingTest) {
    set(order, {{"discount", 100}});
    set(order, {{"paid", 5000.0}});
    // With no test passed, the item refers to a record that does not exist. Its row stays on the
    // bill with a price of 0, and the subtotal remains 2,100.
    addItem(order, nullptr);
    DocumentContent doc = billDocument(*order, store());
    EXPECT_THAT(doc.sections[0].rows.back(), ElementsAre("", "", "0"));
    // 2,100 less 100 is 2,000. The 5,000 paid exceeds that, so the due stops at 0 instead of going
    // to -3,000.
    EXPECT_THAT(doc.totals, ElementsAre(Pair("Subtotal", "Rs 2,100"), Pair("Discount", "Rs 100"),
                                        Pair("Total", "Rs 2,000"), Pair("Paid", "Rs 5,000"),
                                        Pair("Due", "Rs 0")));
}

TEST_F(DocumentsTest, OrdersCarryTheTwoDocumentsInOrder) {
    const auto& docs = table("orders").documents;
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].label, "Lab report");
    EXPECT_EQ(docs[1].label, "Bill");
    // Comparing whole documents shows that the second entry of the table builds the same bill as a
    // direct call.
    EXPECT_EQ(docs[1].build(*order, store()), billDocument(*order, store()));
}

TEST_F(DocumentsTest, PatientMessageSaysReadyOrReceived) {
    app.saveSettings({{"business", "City Lab"}, {"decimals", 2}});
    // Taken after the settings are saved so that it carries the two decimals. It is a copy, so the
    // settings change near the end of the test does not reach it.
    MoneyFormat money = app.moneyFormat();
    // Captures by reference, so each call builds the message from the order and settings of that
    // moment. It dereferences the result and therefore needs an order whose patient exists.
    auto text = [&] { return patientMessage(*order, store(), money)->message; };
    EXPECT_EQ(patientMessage(*order, store(), money)->phone, "+92 300 5550120");
    // The balance is 2,100 less 600. Unlike the documents, the message follows the decimals
    // setting.
    EXPECT_EQ(text(),
              "Dear Bilal Ahmed, your lab report (LAB-0042) is ready. Balance due: Rs 1,500.00. "
              "City Lab");
    set(order, {{"paid", 2100.0}});
    // With 2,100 paid nothing is due, and the whole balance sentence disappears.
    EXPECT_EQ(text(), "Dear Bilal Ahmed, your lab report (LAB-0042) is ready. City Lab");
    set(order, {{"status", "Delivered"}});
    set(order, {{"paid", 0}});
    // Delivered uses the same "ready" wording as Reported, and with nothing paid the full 2,100 is
    // due.
    EXPECT_EQ(text(),
              "Dear Bilal Ahmed, your lab report (LAB-0042) is ready. Balance due: Rs 2,100.00. "
              "City Lab");
    // Still in the lab: the received text, even with money due.
    set(order, {{"status", "Sample collected"}});
    EXPECT_EQ(
        text(),
        "Dear Bilal Ahmed, we have received your sample for order LAB-0042. We will message you "
        "when the report is ready. City Lab");
    app.saveSettings({});
    // Without a business name the text ends right after the last sentence, including the space
    // that would separate the name: "ready. " is those seven characters.
    EXPECT_EQ(text().substr(text().size() - 7), "ready. ");

    set(order, {{"patient", "deleted"}});
    // A message needs the patient's record, so none is produced here, although the orders table
    // does offer messages.
    EXPECT_FALSE(patientMessage(*order, store(), money));
    EXPECT_TRUE(table("orders").message);
}

}  // namespace
}  // namespace medora::testing
