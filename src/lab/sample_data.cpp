/*
 * Fills a store with a small set of linked example records. Tests and doctors come first, then
 * each visit adds a patient, an order and its items, because every record refers to ids made
 * before it. The payment comes last, as it is reckoned from the items already stored.
 */
#include "lab/sample_data.h"

#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "app/formatting.h"
#include "lab/order_figures.h"
#include "lab/test_catalogue.h"
#include "store/record_store.h"

namespace medora {

namespace {

RecordPtr addRecord(RecordStore& store, const std::string& table, ValueMap values) {
    auto record = std::make_shared<Record>(Record{table, store.newRecordId(), std::move(values)});
    store.putRecord(record);
    return record;
}

// An empty result text stands for a test still waiting for its result.
struct SampleVisit {
    const char* name;
    int age;
    const char* gender;
    const char* status;
    std::vector<std::pair<const char*, const char*>> results;  // test code → result text
};

}  // namespace

void addLaboratorySampleData(RecordStore& store) {
    // The sample's eleven tests, in catalogue order.
    const std::set<std::string_view> sampleCodes = {"HB",   "TLC", "PLT", "FBS", "CREA", "ALT",
                                                    "CHOL", "A1C", "TSH", "HCV", "UR"};
    std::map<std::string, std::string> testIdByCode;
    for (const CatalogueTest& t : testCatalogue()) {
        if (!sampleCodes.contains(t.code)) continue;
        RecordPtr test = addRecord(store, "tests", catalogueTestValues(t));
        // Visits name their tests by code, while items need the id given to the record just now.
        testIdByCode.try_emplace(t.code, test->id);
    }

    RecordPtr doctors[] = {
        addRecord(store, "doctors",
                  {{"name", "Dr. Sana Qureshi"}, {"clinic", "City Clinic"}, {"commission", 20}}),
        addRecord(store, "doctors",
                  {{"name", "Dr. Daniel Mensah"}, {"clinic", "Hope Hospital"}, {"commission", 15}}),
    };

    // The values are chosen against the catalogue's limits: 10.8 is under haemoglobin's 12 and
    // gets "L", 12.4 is over the leucocyte count's 11 and gets "H", and 210 platelets lie within
    // 150 to 400.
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
        // Used twice in the phone number, so the four patients have different ones.
        const std::string digit = std::to_string(j);
        ValueMap patientValues{{"name", v.name},
                               {"age", v.age},
                               {"gender", v.gender},
                               {"phone", "+92 30" + digit + " 555012" + digit}};
        patientValues.set("number", store.nextNumber("patients", "MR-"));
        RecordPtr patient = addRecord(store, "patients", std::move(patientValues));

        // The two doctors alternate, and each order is dated one day before the previous one, from
        // today back to three days ago.
        ValueMap orderValues{{"patient", patient->id},
                             {"doctor", doctors[j % 2]->id},
                             {"date", dateKey(addDays(today, -j))},
                             {"status", v.status},
                             {"discount", 0},
                             {"paid", 0}};
        orderValues.set("number", store.nextNumber("orders", "LAB-"));
        RecordPtr order = addRecord(store, "orders", std::move(orderValues));

        // Each code here must be in sampleCodes and in the catalogue, otherwise at() throws.
        for (const auto& [code, result] : v.results)
            addRecord(store, "items",
                      {{"order", order->id}, {"test", testIdByCode.at(code)}, {"result", result}});

        // Zainab Iqbal's order stays the one unpaid bill.
        if (j != 1) {
            // The order is stored again as an edited copy with paid equal to net. The first
            // visit's three tests at 300 each make it 900; the skipped visit still owes 250 + 1500
            // + 500 = 2250.
            auto paid = editableCopy(*order);
            paid->values.set("paid", Value(orderFigures(store, *order).net));
            store.putRecord(paid);
        }
    }
}

}  // namespace medora
