#include "lab/sample_data.h"

#include <map>
#include <memory>

#include "app/formatting.h"
#include "lab/order_figures.h"
#include "store/record_store.h"

namespace medora {

namespace {

RecordPtr addRecord(RecordStore& store, const std::string& table, ValueMap values) {
    auto record = std::make_shared<Record>(Record{table, store.newRecordId(), std::move(values)});
    store.putRecord(record);
    return record;
}

struct SampleTest {
    const char* name;
    const char* code;
    const char* category;
    const char* sample;
    const char* unit;
    Value low, high;
    const char* normal;
    int price;
};

struct SampleVisit {
    const char* name;
    int age;
    const char* gender;
    const char* status;
    std::vector<std::pair<const char*, const char*>> results;  // test code → result text
};

}  // namespace

void addLaboratorySampleData(RecordStore& store) {
    const SampleTest tests[] = {
        {"Haemoglobin", "HB", "Haematology", "Blood", "g/dL", 12, 16, "", 300},
        {"Total leucocyte count", "TLC", "Haematology", "Blood", "\u00d710\u00b3/\u00b5L", 4, 11,
         "", 300},
        {"Platelet count", "PLT", "Haematology", "Blood", "\u00d710\u00b3/\u00b5L", 150, 400, "",
         300},
        {"Blood glucose (fasting)", "FBS", "Biochemistry", "Serum", "mg/dL", 70, 100, "", 250},
        {"Serum creatinine", "CREA", "Biochemistry", "Serum", "mg/dL", 0.6, 1.2, "", 450},
        {"ALT (SGPT)", "ALT", "Biochemistry", "Serum", "U/L", 7, 56, "", 450},
        {"Total cholesterol", "CHOL", "Biochemistry", "Serum", "mg/dL", 0, 200, "", 500},
        {"HbA1c", "A1C", "Biochemistry", "Blood", "%", 4, 5.6, "", 1500},
        {"TSH", "TSH", "Hormones", "Serum", "mIU/L", 0.4, 4.0, "", 1200},
        {"Hepatitis C antibody", "HCV", "Serology", "Serum", "", Value(), Value(), "Non-reactive",
         900},
        {"Urine routine", "UR", "Urine", "Urine", "", Value(), Value(), "Normal", 300},
    };
    std::map<std::string, std::string> testIdByCode;
    for (const SampleTest& t : tests) {
        RecordPtr test = addRecord(store, "tests",
                                   {{"name", t.name},
                                    {"code", t.code},
                                    {"category", t.category},
                                    {"sample", t.sample},
                                    {"unit", t.unit},
                                    {"low", t.low},
                                    {"high", t.high},
                                    {"normal", t.normal},
                                    {"price", t.price}});
        testIdByCode.try_emplace(t.code, test->id);
    }

    RecordPtr doctors[] = {
        addRecord(store, "doctors",
                  {{"name", "Dr. Sana Qureshi"}, {"clinic", "City Clinic"}, {"commission", 20}}),
        addRecord(store, "doctors",
                  {{"name", "Dr. Daniel Mensah"}, {"clinic", "Hope Hospital"}, {"commission", 15}}),
    };

    const SampleVisit visits[] = {
        {"Bilal Ahmed",
         45,
         "Male",
         kStatusDelivered,
         {{"HB", "10.8"}, {"TLC", "12.4"}, {"PLT", "210"}}},
        {"Zainab Iqbal",
         32,
         "Female",
         kStatusReported,
         {{"FBS", "132"}, {"A1C", "7.1"}, {"CHOL", "228"}}},
        {"Mary Achieng", 28, "Female", kStatusReported, {{"TSH", "2.1"}, {"HB", "12.9"}}},
        {"Arjun Mehta",
         60,
         "Male",
         kStatusSampleCollected,
         {{"CREA", ""}, {"ALT", ""}, {"HCV", ""}}},
    };
    const Date today = store.today();
    for (int j = 0; j < 4; ++j) {
        const SampleVisit& v = visits[j];
        const std::string digit = std::to_string(j);
        ValueMap patientValues{{"name", v.name},
                               {"age", v.age},
                               {"gender", v.gender},
                               {"phone", "+92 30" + digit + " 555012" + digit}};
        patientValues.set("number", store.nextNumber("patients", "MR-"));
        RecordPtr patient = addRecord(store, "patients", std::move(patientValues));

        ValueMap orderValues{{"patient", patient->id},
                             {"doctor", doctors[j % 2]->id},
                             {"date", dateKey(addDays(today, -j))},
                             {"status", v.status},
                             {"discount", 0},
                             {"paid", 0}};
        orderValues.set("number", store.nextNumber("orders", "LAB-"));
        RecordPtr order = addRecord(store, "orders", std::move(orderValues));

        for (const auto& [code, result] : v.results)
            addRecord(store, "items",
                      {{"order", order->id}, {"test", testIdByCode.at(code)}, {"result", result}});

        // Zainab Iqbal's order stays the one unpaid bill.
        if (j != 1) {
            auto paid = editableCopy(*order);
            paid->values.set("paid", Value(orderFigures(store, *order).net));
            store.putRecord(paid);
        }
    }
}

}  // namespace medora
