/*
 * Holds the built-in list of laboratory tests and turns an entry into the field values of a
 * "tests" record. Callers walk the list through a span and pass single entries to the conversion,
 * then store the values themselves.
 */
#include "lab/test_catalogue.h"

namespace medora {

namespace {
// Stands for a limit that is not there. It must come before the table, since objects in one file
// are initialised in the order they are defined.
const Value kNone;
// Values are matched by position: name, code, category, sample, unit, low, high, normal text,
// price. Row order matters, as the store generator treats the first 24 entries as the common
// tests, and the sample data finds its tests by code. A lower limit of 0 beside a positive upper
// one, as for ESR, is kept and shown as part of the range.
const CatalogueTest kCatalogue[] = {
    {"Haemoglobin", "HB", "Haematology", "Blood", "g/dL", 12, 16, "", 300},
    {"Total leucocyte count", "TLC", "Haematology", "Blood", "\u00d710\u00b3/\u00b5L", 4, 11, "",
     300},
    {"Platelet count", "PLT", "Haematology", "Blood", "\u00d710\u00b3/\u00b5L", 150, 400, "", 300},
    {"ESR", "ESR", "Haematology", "Blood", "mm/hr", 0, 20, "", 250},
    {"Blood glucose (fasting)", "FBS", "Biochemistry", "Serum", "mg/dL", 70, 100, "", 250},
    {"Blood glucose (random)", "RBS", "Biochemistry", "Serum", "mg/dL", 70, 140, "", 250},
    {"Serum creatinine", "CREA", "Biochemistry", "Serum", "mg/dL", 0.6, 1.2, "", 450},
    {"Blood urea", "UREA", "Biochemistry", "Serum", "mg/dL", 15, 45, "", 400},
    {"ALT (SGPT)", "ALT", "Biochemistry", "Serum", "U/L", 7, 56, "", 450},
    {"AST (SGOT)", "AST", "Biochemistry", "Serum", "U/L", 10, 40, "", 450},
    {"Total cholesterol", "CHOL", "Biochemistry", "Serum", "mg/dL", 0, 200, "", 500},
    {"Triglycerides", "TG", "Biochemistry", "Serum", "mg/dL", 0, 150, "", 500},
    {"HbA1c", "A1C", "Biochemistry", "Blood", "%", 4, 5.6, "", 1500},
    {"Serum uric acid", "UA", "Biochemistry", "Serum", "mg/dL", 3.5, 7.2, "", 400},
    {"TSH", "TSH", "Hormones", "Serum", "mIU/L", 0.4, 4.0, "", 1200},
    {"Free T4", "FT4", "Hormones", "Serum", "ng/dL", 0.8, 1.8, "", 1200},
    {"Vitamin D", "VITD", "Hormones", "Serum", "ng/mL", 30, 100, "", 2500},
    {"Hepatitis C antibody", "HCV", "Serology", "Serum", "", kNone, kNone, "Non-reactive", 900},
    {"Hepatitis B surface antigen", "HBSAG", "Serology", "Serum", "", kNone, kNone, "Non-reactive",
     900},
    {"Typhoid IgM", "TYPH", "Serology", "Serum", "", kNone, kNone, "Negative", 800},
    {"Dengue NS1", "DNS1", "Serology", "Serum", "", kNone, kNone, "Negative", 1500},
    {"Urine routine", "UR", "Urine", "Urine", "", kNone, kNone, "Normal", 300},
    {"Urine culture", "UC", "Microbiology", "Urine", "", kNone, kNone, "No growth", 1200},
    {"Stool routine", "SR", "Other", "Stool", "", kNone, kNone, "Normal", 300},
};
}  // namespace

std::span<const CatalogueTest> testCatalogue() {
    // Only a view of the table is returned, with no copying; the table lives as long as the
    // program.
    return kCatalogue;
}

ValueMap catalogueTestValues(const CatalogueTest& t) {
    // The keys must match the field names read elsewhere, such as "price" for an order's total and
    // "low", "high" and "normal" for the range.
    return {{"name", t.name},     {"code", t.code},     {"category", t.category},
            {"sample", t.sample}, {"unit", t.unit},     {"low", t.low},
            {"high", t.high},     {"normal", t.normal}, {"price", t.price}};
}

}  // namespace medora
