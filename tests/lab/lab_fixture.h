/*
 * Wires an application to a temporary folder, a manual clock and a manual scheduler, then gives
 * tests short ways to store records, run order actions and read back results. Writes go through
 * the application while reads come from its store, so the data files change along with memory. A
 * RecordPtr held by a test is one version of a record: set and run re-point the pointer they are
 * given, and stored fetches the current version for others. The dialog is handed to an action by
 * run, and a test sets its answer beforehand and inspects its calls afterwards.
 */
#pragma once
// A laboratory on a fixed day (Friday 7 March 2025) in a temporary data folder, with helpers to
// add the records the tests need and a values dialog that answers as scripted.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/formatting.h"
#include "lab/lab_definition.h"
#include "store/record_store.h"
#include "test_support.h"

namespace medora::testing {

// Stands in for the user. Each request is recorded first and answered second, so a test can check
// what was asked even when the answer is a cancel.
class ScriptedDialog : public ValuesDialog {
public:
    // Holds copies of the arguments, which stay valid after the action that asked has finished.
    struct Call {
        std::string title;
        std::vector<FieldDef> fields;
        std::string saveLabel;
        ValueMap initial;
    };
    // Receives the initial values; returns what the user saves, or nothing to cancel.
    std::function<std::optional<ValueMap>(const ValueMap&)> answer = [](const ValueMap& v) {
        // Unless a test replaces it, the answer saves the initial values unchanged, like pressing
        // the save button at once.
        return std::optional<ValueMap>(v);
    };
    std::vector<Call> calls;

    std::optional<ValueMap> showValuesDialog(const std::string& title,
                                             const std::vector<FieldDef>& fields,
                                             const std::string& saveLabel,
                                             const ValueMap& initial) override {
        calls.push_back({title, fields, saveLabel, initial});
        return answer(initial);
    }
};

class LabTest : public ::testing::Test {
protected:
    LabTest()
        : scheduler(clock),
          appOwner(testing::makeApp(laboratoryDefinition(), clock, scheduler, dir.path())),
          app(*appOwner) {
        // The day is set before loading, so anything that reads the clock from there on sees the
        // fixed date.
        clock.setToday({2025, 3, 7});
        app.loadAll();
    }

    const RecordStore& store() { return app.store(); }
    const AppDefinition& def() { return app.definition(); }
    const TableDef& table(const std::string& key) { return def().tableByKey(key); }

    // Stores the given values under a fresh id. It does not go through newRecord, so no default
    // choices from there are filled in: an order added without a status or number has to be given
    // them by the test.
    RecordPtr add(const std::string& table, ValueMap values) {
        auto r = std::make_shared<Record>(Record{table, store().newRecordId(), std::move(values)});
        app.putRecords({r});
        return r;
    }
    // Stores the record with these values changed, and points `record` at the stored copy.
    void set(RecordPtr& record, const ValueMap& changes) {
        // The edit starts from the pointer passed in, not from the store, so an outdated pointer
        // would write its old values back. Other pointers to the earlier version keep seeing the
        // earlier values.
        auto edited = editableCopy(*record);
        for (const auto& [key, value] : changes) edited->values.set(key, value);
        app.putRecords({edited});
        record = edited;
    }
    // Stores a record exactly as built, for tests that need to choose the id themselves.
    void put(RecordPtr record) { app.putRecords({std::move(record)}); }
    RecordPtr addTest(ValueMap values) { return add("tests", std::move(values)); }
    RecordPtr addOrder(ValueMap values = {}) { return add("orders", std::move(values)); }
    // Passing nullptr for the test stores the id "gone", which gives an item whose test is
    // missing. An empty result means the test is still pending.
    RecordPtr addItem(const RecordPtr& order, const RecordPtr& test, std::string result = "") {
        return add("items", {{"order", order->id},
                             {"test", test ? Value(test->id) : Value("gone")},
                             {"result", result}});
    }
    // Bilal Ahmed's order LAB-0042 of 05 Mar 2025 from Dr. Sana Qureshi, reported, with a
    // result below its range (haemoglobin 10.8), one above (total cholesterol 228) and one
    // pending (platelet count).
    struct ReportedOrder {
        RecordPtr patient, doctor, hb, chol, plt, order;
    };
    // The items are stored in the order haemoglobin, cholesterol, platelets, and report sections
    // and bill rows follow it. The prices add up to 2,100, so with no discount and 600 paid the
    // due is 1,500. Expected texts in the document and message tests are worked out from these
    // figures.
    ReportedOrder addReportedOrder() {
        ReportedOrder r;
        r.patient = add("patients", {{"name", "Bilal Ahmed"},
                                     {"age", 34.5},
                                     {"gender", "Male"},
                                     {"phone", "+92 300 5550120"},
                                     {"number", "MR-0007"}});
        r.doctor = add("doctors", {{"name", "Dr. Sana Qureshi"}, {"clinic", "City Clinic"}});
        r.hb = addTest({{"name", "Haemoglobin"},
                        {"code", "HB"},
                        {"category", "Haematology"},
                        {"unit", "g/dL"},
                        {"low", 12},
                        {"high", 16},
                        {"price", 300}});
        // Has no low bound, which covers a range that is open at the bottom.
        r.chol = addTest({{"name", "Total cholesterol"},
                          {"code", "CHOL"},
                          {"category", "Biochemistry"},
                          {"unit", "mg/dL"},
                          {"high", 200},
                          {"price", 1500}});
        // Has no unit, so the unit column of the report stays blank for it.
        r.plt = addTest({{"name", "Platelet count"},
                         {"code", "PLT"},
                         {"category", "Haematology"},
                         {"low", 150},
                         {"high", 400},
                         {"price", 300}});
        r.order = addOrder({{"patient", r.patient->id},
                            {"doctor", r.doctor->id},
                            {"date", "2025-03-05"},
                            {"status", "Reported"},
                            {"discount", 0},
                            {"paid", 600.0},
                            {"number", "LAB-0042"}});
        addItem(r.order, r.hb, "10.8");
        addItem(r.order, r.chol, "228");
        addItem(r.order, r.plt, "");
        return r;
    }
    // Returns the first match, or nullptr when there is none, so a caller that dereferences the
    // result relies on the record being there.
    RecordPtr byNumber(const std::string& table, const std::string& number) {
        auto found = store().recordsWhere(table, "number", number);
        return found.empty() ? nullptr : found.front();
    }
    RecordPtr testByCode(const std::string& code) {
        auto found = store().recordsWhere("tests", "code", code);
        return found.empty() ? nullptr : found.front();
    }
    // Finds an order action by its exact label. A wrong label throws, which fails the test at
    // once. The reference points into the application's definition and lasts as long as that does.
    const RecordAction& action(const std::string& label) {
        for (const RecordAction& a : table("orders").actions)
            if (a.label == label) return a;
        throw std::runtime_error("no action " + label);
    }
    // Runs the action and points `order` at the order as stored after it.
    void run(const std::string& label, RecordPtr& order) {
        ActionContext ctx{dialog, app, order};
        // An action that returns no record leaves `order` pointing where it was.
        if (RecordPtr changed = action(label).run(ctx)) order = changed;
    }
    // Looks the record up again by table and id, for pointers that an action has not updated.
    RecordPtr stored(const RecordPtr& record) {
        return store().getRecord(record->table, record->id);
    }
    bool visible(const std::string& label, const RecordPtr& order) {
        const RecordAction& a = action(label);
        // An action without a visibility rule counts as shown.
        return !a.isVisible || a.isVisible(*order, store());
    }
    // Gives the computed value itself; statText below gives the text a user reads, with the
    // current money format applied to money figures.
    Computed stat(const std::string& tableKey, const std::string& label, const Record& r) {
        for (const RecordStat& s : table(tableKey).stats)
            if (s.label == label) return s.compute(r, store());
        throw std::runtime_error("no stat " + label);
    }
    std::string statText(const std::string& tableKey, const std::string& label, const Record& r) {
        for (const RecordStat& s : table(tableKey).stats)
            if (s.label == label)
                return formatComputedValue(s.compute(r, store()), s.isMoney, app.moneyFormat());
        throw std::runtime_error("no stat " + label);
    }
    // The data file as written, to check that a refusal wrote nothing.
    std::string file(const std::string& table) { return dir.read(table + ".json.json"); }

    // The order of these members matters. They are initialised from top to bottom, and the
    // application is built from the folder, clock and scheduler above it. Destruction runs the
    // other way, so the application goes before the things it was given.
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler;
    std::unique_ptr<AppController> appOwner;
    // Refers to the object owned by appOwner, so appOwner must not be reset or replaced during a
    // test.
    AppController& app;
    ScriptedDialog dialog;
};

}  // namespace medora::testing
