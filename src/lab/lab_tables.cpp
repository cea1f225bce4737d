/*
 * Describes the laboratory's tables as data: their fields, labels, numbering and the functions
 * attached to them. Each builder fills one TableDef, and laboratoryTables returns them together.
 * The tables are tied to each other by key, an order pointing to a patient and a doctor, an item
 * to its order and its test. Field keys are plain strings that the documents, reports and stats
 * read by the same spelling, so renaming one here means changing those reads as well.
 */
#include "lab/lab_tables.h"

#include "lab/lab_documents.h"
#include "lab/lab_workflow.h"
#include "lab/order_actions.h"
#include "lab/order_figures.h"
#include "lab/patient_message.h"

namespace medora {

namespace {

// Builds a field that points to a record of another table. The two flags at the end are both bool,
// so the compiler won't notice them swapped: required comes first, then inList.
FieldDef ref(std::string key, std::string label, std::string table, bool required, bool inList) {
    return FieldDef{.key = std::move(key),
                    .label = std::move(label),
                    .type = FieldType::Ref,
                    .required = required,
                    .refTable = std::move(table),
                    .inList = inList};
}

TableDef ordersTable() {
    TableDef t{.key = "orders",
               .pluralLabel = "Orders",
               .singularLabel = "Order",
               .icon = "clipboard-outline"};
    // The patient is required but the doctor isn't, so code that follows the doctor link has to
    // cope with an order that has none.
    t.fields = {
        ref("patient", "Patient", "patients", true, true),
        ref("doctor", "Referred by", "doctors", false, true),
        {.key = "date",
         .label = "Date",
         .type = FieldType::Date,
         .required = true,
         .inList = true,
         .defaultValue = "today"},
        {.key = "status",
         .label = "Status",
         .type = FieldType::Choice,
         .options = {kStatusRegistered, kStatusSampleCollected, kStatusInProgress, kStatusReported,
                     kStatusDelivered}},
        {.key = "discount", .label = "Discount", .type = FieldType::Money},
        {.key = "paid", .label = "Amount paid", .type = FieldType::Money},
        {.key = "remarks", .label = "Remarks on report", .type = FieldType::Multiline},
    };
    // The number itself is read elsewhere under the key "number", which is not declared among the
    // fields above.
    t.numberPrefix = "LAB-";
    t.newestFirst = true;
    // Stats, actions and documents are lists built now by a call, whereas badge and message below
    // take the function itself, to be run later for a record.
    t.stats = orderStats();
    t.actions = orderActions();
    t.documents = orderDocuments();
    t.badge = orderBadge;
    t.message = patientMessage;
    return t;
}

// One record per test booked on an order. It holds the result but no price or normal range; those
// are read from the linked catalogue test.
TableDef itemsTable() {
    TableDef t{.key = "items",
               .pluralLabel = "Tests in this order",
               .singularLabel = "Test",
               .icon = "flask-outline"};
    t.fields = {
        ref("order", "Order", "orders", true, false),
        ref("test", "Test", "tests", true, false),
        {.key = "result", .label = "Result", .inList = true},
        {.key = "comment", .label = "Comment"},
    };
    // Names the Ref field above, so an item's title comes from its link to a test, not from a text
    // of its own.
    t.titleField = "test";
    t.inNavigation = false;
    // Must be the key of the Ref field that points to "orders"; it ties an item to the order it
    // belongs to.
    t.parentField = "order";
    t.stats = itemStats();
    t.badge = itemBadge;
    return t;
}

// Only the name is required. The lab report leaves out an age or gender that is missing, so an
// incomplete patient record still prints cleanly.
TableDef patientsTable() {
    TableDef t{.key = "patients",
               .pluralLabel = "Patients",
               .singularLabel = "Patient",
               .icon = "person-outline"};
    t.fields = {
        {.key = "name", .label = "Name", .required = true},
        {.key = "age", .label = "Age (years)", .type = FieldType::Number, .inList = true},
        // Starts unchosen: a gender the lab never entered must not print as a fact.
        {.key = "gender",
         .label = "Gender",
         .type = FieldType::Choice,
         .options = {"Male", "Female", "Other"},
         .inList = true,
         .defaultValue = ""},
        {.key = "phone", .label = "Phone", .type = FieldType::Phone, .inList = true},
        {.key = "email", .label = "Email", .type = FieldType::Email},
        {.key = "address", .label = "Address"},
    };
    t.titleField = "name";
    t.numberPrefix = "MR-";
    t.stats = patientStats();
    return t;
}

// The catalogue that items point to. The bill, the item's "Price" stat and revenueByTest read the
// price from here whenever they run, so editing a price also changes what they show for older
// orders.
TableDef testsTable() {
    TableDef t{.key = "tests",
               .pluralLabel = "Test catalogue",
               .singularLabel = "Test",
               .icon = "flask-outline"};
    t.fields = {
        {.key = "name", .label = "Test name", .required = true},
        {.key = "code", .label = "Code", .inList = true},
        // Starts unchosen: such a test prints under "Other".
        {.key = "category",
         .label = "Department",
         .type = FieldType::Choice,
         .options = {"Haematology", "Biochemistry", "Serology", "Urine", "Microbiology", "Hormones",
                     "Other"},
         .inList = true,
         .defaultValue = ""},
        {.key = "sample",
         .label = "Sample",
         .type = FieldType::Choice,
         .options = {"Blood", "Serum", "Urine", "Stool", "Swab", "Other"}},
        {.key = "unit", .label = "Unit", .hint = "g/dL, mg/dL, \u00d710\u00b3/\u00b5L"},
        {.key = "low", .label = "Normal from", .type = FieldType::Number},
        {.key = "high", .label = "Normal to", .type = FieldType::Number},
        {.key = "normal", .label = "Normal (text)", .hint = "Negative, Non-reactive..."},
        {.key = "price",
         .label = "Price",
         .type = FieldType::Money,
         .required = true,
         .inList = true},
    };
    t.titleField = "name";
    return t;
}

// The commission is a percentage of the net amount billed: 15 stands for 15 %, and the code that
// uses it divides by 100.
TableDef doctorsTable() {
    TableDef t{.key = "doctors",
               .pluralLabel = "Doctors",
               .singularLabel = "Doctor",
               .icon = "medical-case-outline"};
    t.fields = {
        {.key = "name", .label = "Name", .required = true},
        {.key = "clinic", .label = "Clinic or hospital", .inList = true},
        {.key = "phone", .label = "Phone", .type = FieldType::Phone},
        {.key = "commission",
         .label = "Referral commission",
         .type = FieldType::Percent,
         .inList = true},
    };
    t.titleField = "name";
    t.stats = doctorStats();
    return t;
}

}  // namespace

// The keys used as Ref targets (orders, tests, patients, doctors) all belong to tables in this
// list; dropping one would leave links without a table.
std::vector<TableDef> laboratoryTables() {
    std::vector<TableDef> tables;
    tables.push_back(ordersTable());
    tables.push_back(itemsTable());
    tables.push_back(patientsTable());
    tables.push_back(testsTable());
    tables.push_back(doctorsTable());
    return tables;
}

}  // namespace medora
