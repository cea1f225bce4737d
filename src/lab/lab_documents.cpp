/*
 * Turns one order into the content of a printed laboratory report or bill. Both builders fill the
 * shared header, look up the linked records by the ids stored in the order, and then walk the
 * order's items, finding the catalogue test behind each one. The report spreads the items over
 * sections by department, while the bill puts them in one table followed by the totals. Linked
 * records may be missing, so the helpers turn a null record into empty text instead of reading it.
 */
#include "lab/lab_documents.h"

#include <algorithm>
#include <cmath>

#include "app/formatting.h"
#include "lab/order_figures.h"
#include "store/record_store.h"

namespace medora {

namespace {

// Documents show whole amounts whatever the decimals setting says.
MoneyFormat documentMoney(const RecordStore& store) {
    // The same "Rs" is the defaultCurrency in laboratoryDefinition; change both together.
    MoneyFormat money = moneyFormatFrom(store.settings(), "Rs");
    money.decimals = 0;
    return money;
}

// A missing record reads as empty in every field.
std::string fieldOf(const RecordPtr& record, std::string_view key) {
    return record ? textOf(*record, key) : std::string();
}

// Empty parts are skipped before a separator is added, so none is left leading, trailing or
// doubled: {"", "Male"} with " / " gives "Male".
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// Whole years; an age too large to round exactly prints as it was stored, never overflowed.
std::string ageText(const Record& patient) {
    const double years = numberOf(patient, "age");
    // Written as a negation so that NaN is caught along with zero and negative ages; all of them
    // print nothing.
    if (!(years > 0)) return {};
    // Below this limit the rounded value fits int64_t, so the cast is defined. An age of 34.5
    // prints as "35 years".
    if (years < 1e15) return std::to_string(static_cast<int64_t>(std::round(years))) + " years";
    std::string stored = textOf(patient, "age");
    // A whole number stored with a decimal part loses just the final ".0"; other text stays as it
    // is.
    if (stored.ends_with(".0")) stored.resize(stored.size() - 2);
    return stored + " years";
}

std::string ageAndGender(const RecordPtr& patient) {
    if (!patient) return {};
    return joinNonEmpty({ageText(*patient), textOf(*patient, "gender")}, " / ");
}

void fillHeader(DocumentContent& doc, const Record& order) {
    doc.subtitle = textOf(order, "number");
    doc.dateLine = formatDate(dateOf(order, "date"));
}

}  // namespace

DocumentContent labReportDocument(const Record& order, const RecordStore& store) {
    DocumentContent doc;
    doc.title = "Laboratory report";
    fillHeader(doc, order);
    RecordPtr patient = store.getRecord("patients", textOf(order, "patient"));
    RecordPtr doctor = store.getRecord("doctors", textOf(order, "doctor"));
    doc.info = {
        {"Patient", fieldOf(patient, "name")},
        {"Patient number", fieldOf(patient, "number")},
        {"Age / gender", ageAndGender(patient)},
        {"Referred by", joinNonEmpty({fieldOf(doctor, "name"), fieldOf(doctor, "clinic")}, ", ")},
    };
    // One section per department, in the order of each department's first item.
    for (const RecordPtr& item : orderItems(store, order)) {
        // Null when the item's test can't be found. The row is still printed, with empty name and
        // unit, so a result doesn't vanish from the report.
        RecordPtr test = itemTest(store, *item);
        // A test whose department was never chosen prints with the tests of no department.
        std::string category = test ? textOf(*test, "category") : std::string();
        // The same word as the "Other" department in testsTable, so tests without a department and
        // tests filed under "Other" share one section.
        if (category.empty()) category = "Other";
        // Sections are found by title, so items of one department needn't be next to each other:
        // Urine, Serology, Urine gives two sections, the first with two rows.
        auto section = std::find_if(doc.sections.begin(), doc.sections.end(),
                                    [&](const DocumentTable& t) { return t.title == category; });
        if (section == doc.sections.end()) {
            doc.sections.push_back(DocumentTable{
                .title = category, .headers = {"Test", "Result", "Unit", "Normal range", "Flag"}});
            // push_back may move the sections in memory and invalidate the iterator, so it is
            // taken again from the end.
            section = doc.sections.end() - 1;
        }
        std::string result = textOf(*item, "result");
        std::string flag = resultFlag(*item, test.get());
        section->rows.push_back({fieldOf(test, "name"), result.empty() ? "Pending" : result,
                                 fieldOf(test, "unit"), normalRangeText(test.get()),
                                 flag == "H"   ? "HIGH"
                                 : flag == "L" ? "LOW"
                                               : ""});
    }
    std::string remarks = textOf(order, "remarks");
    // Remarks go on their own line above the fixed advice; without remarks there is no blank line.
    doc.notes = (remarks.empty() ? "" : remarks + "\n") +
                "Results flagged HIGH or LOW are outside the normal range. Please discuss them "
                "with your doctor.";
    doc.signatures = {"Lab technologist", "Pathologist"};
    return doc;
}

DocumentContent billDocument(const Record& order, const RecordStore& store) {
    DocumentContent doc;
    doc.title = "Bill";
    fillHeader(doc, order);
    RecordPtr patient = store.getRecord("patients", textOf(order, "patient"));
    doc.info = {{"Patient", fieldOf(patient, "name")}, {"Phone", fieldOf(patient, "phone")}};

    RecordRange items = orderItems(store, order);
    // Column numbers count from 0, so 2 is "Price".
    DocumentTable table{.headers = {"Test", "Code", "Price"}, .numericColumns = {2}};
    for (const RecordPtr& item : items) {
        RecordPtr test = itemTest(store, *item);
        // An item without its test keeps its line on the bill, with price 0.
        table.rows.push_back({fieldOf(test, "name"), fieldOf(test, "code"),
                              formatNumber(test ? numberOf(*test, "price") : 0, 0)});
    }
    doc.sections.push_back(std::move(table));

    const MoneyFormat money = documentMoney(store);
    // Receives the items already fetched for the rows, so the lines and the totals rest on the
    // same range.
    OrderFigures f = orderFigures(store, order, items);
    double discount = numberOf(order, "discount");
    doc.totals.emplace_back("Subtotal", formatMoney(money, f.total));
    // The discount line appears only for an amount above zero; the other four lines are printed
    // even when they are 0.
    if (discount > 0) doc.totals.emplace_back("Discount", formatMoney(money, discount));
    doc.totals.emplace_back("Total", formatMoney(money, f.net));
    doc.totals.emplace_back("Paid", formatMoney(money, numberOf(order, "paid")));
    doc.totals.emplace_back("Due", formatMoney(money, f.due));
    return doc;
}

// Pairs each label with its builder; a document is built when that function is called for an
// order.
std::vector<DocumentDef> orderDocuments() {
    return {{"Lab report", labReportDocument}, {"Bill", billDocument}};
}

}  // namespace medora
