/*
 * Drives an AppController through saving, deleting, loading and failing writes, and compares three
 * things after each step: the live store, the exact bytes in a temporary folder and what listeners
 * were told. Records start in newRecord, pass the checks of saveRecord or a hand-written change,
 * and only then reach the store and the disk. The central rule under test is that a refused change
 * throws UserError and leaves store, counters and files alone, while a failed write keeps the
 * change in memory and is reported for a later retry. Tests of disk faults build a second
 * controller over the same folder with a file system that fails on request.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_controller.h"
#include "base/errors.h"
#include "base/json.h"
#include "faulty_file_system.h"
#include "store/data_folder.h"
#include "store/json_folder_backend.h"
#include "store/storage_texts.h"
#include "test_support.h"

namespace medora {
namespace {

// The clock is pinned to 7 March 2025 before a test makes its first record, so date defaults can
// be compared as fixed text. The two listeners only collect; a refused change must leave failures
// empty, because that list is for writes that went wrong on disk.
class Controller : public testing::AppTest {
protected:
    Controller() {
        clock.setToday(Date{2025, 3, 7});
        app.addListener([this](const ChangeSet&) { ++notified; });
        app.addSaveFailureListener([this](const SaveFailure& f) { failures.push_back(f); });
    }

    const TableDef& table(const char* key) { return app.definition().tableByKey(key); }
    // Goes the full way of a user's save: newRecord fills in the defaults, saveRecord lays the
    // given values over them and checks them. The returned record carries its id and any drawn
    // number, which later calls use as references.
    RecordPtr save(const char* tableKey, ValueMap values) {
        return app.saveRecord(*app.newRecord(table(tableKey)), values);
    }

    int notified = 0;
    std::vector<SaveFailure> failures;
};

// Making a record does not store it: the defaults are filled in, but the record counts as new and
// the people table stays empty until a save.
TEST_F(Controller, NewRecordTakesDefaults) {
    auto r = app.newRecord(table("people"), {{"name", "Asha"}});
    EXPECT_EQ(r->values.get("since").asText(), "2025-03-07");
    EXPECT_EQ(r->values.get("kind").asText(), "Walk-in");
    // A field with nothing to start from is absent from the map, which is not the same as being
    // present with a null value.
    EXPECT_FALSE(r->values.contains("empty"));
    EXPECT_EQ(r->values.get("name").asText(), "Asha");
    EXPECT_TRUE(app.isNew(*r));
    EXPECT_TRUE(app.store().recordsOf("people").empty());
}

// The required check has to run before a number is drawn. In the other order the refused save
// would use up ORD-0001 and leave a gap in the sequence.
TEST_F(Controller, FailedRequiredCheckDrawsNoNumber) {
    auto order = app.newRecord(table("orders"));
    try {
        // Two spaces count as empty, so blank text cannot satisfy a required field.
        app.saveRecord(*order, {{"person", "  "}});
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Person is required.");
    }
    EXPECT_TRUE(app.store().recordsOf("orders").empty());
    auto person = save("people", {{"name", "Asha"}});
    // The same unsaved order is used again, so a refused save must leave it fit for another try.
    RecordPtr saved = app.saveRecord(*order, {{"person", person->id}});
    EXPECT_EQ(saved->values.get("number").asText(), "ORD-0001");
    // The counter holds the last number given out, not the next one: it is 1 once ORD-0001 exists.
    EXPECT_EQ(*app.store().counter("orders"), 1);
    EXPECT_EQ(dir.read("counters.json.json"), "{\"orders\":1}");
}

TEST_F(Controller, EditingExistingRecordWithEmptiedRequiredFieldKeepsStoredValue) {
    auto person = save("people", {{"name", "Asha"}});
    EXPECT_THROW(app.saveRecord(*person, {{"name", ""}}), UserError);
    // Read back from the store rather than through person, so the check sees the live state after
    // the refusal.
    EXPECT_EQ(app.store().getRecord("people", person->id)->values.get("name").asText(), "Asha");
}

// The same items block one deletion and follow another. They merely refer to the test, so deleting
// the test is refused; they belong to the order, so deleting the order takes them along.
TEST_F(Controller, DeleteRefusalNamesCountTableAndTitle) {
    auto test = save("tests", {{"name", "HbA1c"}});
    auto person = save("people", {{"name", "Asha"}});
    auto order = save("orders", {{"person", person->id}});
    // The items get no text of their own, so the title HbA1c in the refusal below comes through
    // their reference to the test.
    save("items", {{"order", order->id}, {"test", test->id}});
    save("items", {{"order", order->id}, {"test", test->id}});
    std::string before = dir.read("items.json.json");
    try {
        app.deleteRecord(*test);
        FAIL();
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(),
                     "This record is used by 2 other records (order item HbA1c). Delete or change "
                     "those first.");
    }
    EXPECT_EQ(app.store().countOf("items"), 2u);
    // Comparing the bytes shows that the refusal did not touch the file, which a count of records
    // in memory could not show.
    EXPECT_EQ(dir.read("items.json.json"), before);

    // The order's items are its children: they go with it, the test and person stay.
    app.deleteRecord(*order);
    EXPECT_EQ(app.store().countOf("items"), 0u);
    EXPECT_EQ(app.store().countOf("orders"), 0u);
    // A table that loses its last record is written as an empty list; its file is not left with
    // the old items.
    EXPECT_EQ(dir.read("items.json.json"), "[]");
    // The same call was refused above. It passes now because the two items that referred to the
    // test went with the order.
    app.deleteRecord(*test);
    EXPECT_EQ(app.store().countOf("tests"), 0u);
    EXPECT_EQ(app.store().countOf("people"), 1u);
}

// Pins the stored text byte for byte, then proves that a fresh controller reads the same values
// out of it.
TEST_F(Controller, SaveWritesStorageLayoutAndLoadReadsItBack) {
    auto person =
        save("people", {{"name", "Ayşe"}, {"count", 0}, {"share", 900.0}, {"vip", Value()}});
    app.saveSettings({{"business", "City Lab"}, {"decimals", 2}});
    // Defaults come before the entered values because newRecord sets since and kind first. A whole
    // number stays 0, a floating value keeps its point as 900.0, and a null is written out instead
    // of being dropped, so the kinds of value survive the round trip.
    EXPECT_EQ(dir.read("people.json.json"),
              "[{\"id\":\"" + person->id +
                  "\",\"since\":\"2025-03-07\",\"kind\":\"Walk-in\",\"name\":\"Ayşe\",\"count\":0,"
                  "\"share\":900.0,\"vip\":null}]");
    // This controller shares nothing with the first but the folder, clock and scheduler, so what
    // it finds after loadAll can only have come from the files.
    auto secondOwner = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
    AppController& second = *secondOwner;
    second.loadAll();
    EXPECT_TRUE(second.loaded());
    auto back = second.store().getRecord("people", person->id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values, person->values);
    EXPECT_EQ(second.store().settings().get("business").asText(), "City Lab");
}

// Every file is damaged in its own way, and loadAll must get through all of them without throwing,
// keeping whatever part is usable.
TEST_F(Controller, LoadSkipsBadShapesAndElements) {
    // Each counter is judged alone: 7.9 becomes 7, the text is dropped and leaves people without a
    // counter, and 2 is taken as it is.
    dir.write("counters.json.json", "{\"orders\":7.9,\"people\":\"x\",\"tests\":2}");
    dir.write("people.json.json", "{\"id\":\"x\"}");
    // Of four elements one survives. The number is no record, the second has no id, the third has
    // the number 5 as its id, and only the last has its id as text.
    dir.write("tests.json.json",
              "[1,{\"name\":\"no id\"},{\"id\":5,\"name\":\"A\"},{\"id\":\"5\",\"name\":\"B\"}]");
    // Settings must be an object, so a list gives empty settings, just as the object in the people
    // file gives an empty table.
    dir.write("settings.json.json", "[1,2]");
    dir.write("orders.json.json", "[{\"id\":\"o\"");
    app.loadAll();
    // A fraction is cut off, as loading reads every counter.
    EXPECT_EQ(app.store().counter("orders"), 7);
    EXPECT_FALSE(app.store().counter("people"));
    EXPECT_EQ(*app.store().counter("tests"), 2);
    EXPECT_EQ(app.store().countOf("people"), 0u);
    auto tests = app.store().recordsOf("tests");
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0]->values.get("name").asText(), "B");
    EXPECT_TRUE(app.store().settings().empty());
    EXPECT_EQ(app.store().countOf("orders"), 0u);
}

TEST_F(Controller, LeftoverTmpFileIsIgnored) {
    save("people", {{"name", "Asha"}});
    // Planted under the very name pattern a save's temporaries get, as a crash leaves one.
    const std::string leftover =
        testing::realFiles().writeTemporary(dir.file("people.json.json"), "[{\"id\":\"half");
    // Guards the test itself: rfind with position 0 asks whether the path starts with the pattern.
    // If temporaries were named otherwise, the checks below would no longer cover the real case.
    ASSERT_EQ(leftover.rfind(dir.file("people.json.json.tmp-"), 0), 0u) << leftover;
    app.loadAll();
    EXPECT_EQ(app.store().countOf("people"), 1u);
    EXPECT_FALSE(std::filesystem::exists(leftover)) << "loading clears what a crash left";
}

// Follows one failed write through its life: the change stays live in memory, the next save tries
// the file again, and an explicit retry finally gets it out.
TEST_F(Controller, FailedWriteIsReportedAndRetried) {
    // Declared before the controller that works on it, so it is destroyed after it. Setting failIf
    // later still takes effect, since the controller uses this very object.
    testing::FaultyFileSystem files;
    auto faultyOwner =
        testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path(), files);
    AppController& faulty = *faultyOwner;
    faulty.addSaveFailureListener([this](const SaveFailure& f) { failures.push_back(f); });
    faulty.loadAll();
    auto person = faulty.saveRecord(*faulty.newRecord(table("people")), {{"name", "Asha"}});
    // The people file cannot be written; the other names still reach the disk.
    files.failIf = [](const std::string& step) { return step == "write people.json.json"; };
    // The edit is made on a copy and handed back with putRecords; the stored record itself is not
    // changed in place.
    auto noted = editableCopy(*person);
    noted->values.set("note", "first visit");
    faulty.putRecords({noted});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(faulty.lastSaveSucceeded());
    EXPECT_EQ(faulty.store().getRecord("people", person->id)->values.get("note").asText(),
              "first visit");  // kept in memory
    // This save changes settings only, yet it also tries the people file again because that one is
    // still owed to the disk.
    faulty.saveSettings({{"business", "City Lab"}});
    ASSERT_EQ(failures.size(), 2u);  // the retry with the next save fails too
    // Only people is named: the settings of the same save were written, so one bad file does not
    // hold up the others.
    EXPECT_EQ(failures[1].names, std::vector<std::string>{"people"});
    EXPECT_EQ(failures[0].detail, "injected: cannot write people.json.json");
    EXPECT_NE(dir.read("settings.json.json").find("City Lab"), std::string::npos);
    // The old people file is still there whole, without the note. A failed write must not damage
    // what was stored before.
    EXPECT_EQ(dir.read("people.json.json").find("note"), std::string::npos);

    // "Try again" writes what is missing without a change of its own.
    int savedAgain = 0;
    faulty.addSavedAgainListener([&] { ++savedAgain; });
    files.failIf = nullptr;
    faulty.retrySave();
    EXPECT_TRUE(faulty.lastSaveSucceeded());
    EXPECT_EQ(savedAgain, 1);
    EXPECT_NE(dir.read("people.json.json").find("first visit"), std::string::npos);
    faulty.saveSettings({{"business", "City Lab 2"}});
    EXPECT_TRUE(faulty.lastSaveSucceeded());
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(savedAgain, 1) << "only the way back from a failure is announced";
}

// What the storage would refuse is refused before the change goes live, with the storage's own
// sentence, whatever the face; the table at its limit still takes what fits.
TEST_F(Controller, ATableAtItsLimitRefusesTheRecordThatWouldPassItAndTakesOneThatFits) {
    // The limit and the size bookkeeping belong to the JSON backend, not to the general interface.
    // The cast to a reference throws if the app runs on another backend.
    auto& json = dynamic_cast<JsonFolderBackend&>(app.backend());
    save("people", {{"name", "Asha"}});
    const std::string people = dir.read("people.json.json");
    const std::string counters = dir.read("counters.json.json");
    // Leaves room for 300 more bytes. A name of 400 characters must pass that whatever else its
    // record holds, while the short record for Ravi fits.
    json.setMaxFileBytes(people.size() + 300);
    auto order = app.newRecord(table("orders"));
    try {
        // A new person and a numbered order in one change: neither may move.
        app.change([&](RecordStore& working) {
            working.putRecord(app.newRecord(table("people"), {{"name", std::string(400, 'x')}}));
            working.nextNumber("orders", "ORD-");
        });
        ADD_FAILURE() << "a record past the limit was accepted";
    } catch (const UserError& e) {
        EXPECT_EQ(e.what(), translate(storage_texts::kTableFull, {{"what", "people"}}));
    }
    EXPECT_EQ(app.store().countOf("people"), 1u);
    // The number was drawn on the working store only, so throwing that store away also takes back
    // the counter.
    EXPECT_FALSE(app.store().counter("orders"));
    EXPECT_EQ(dir.read("people.json.json"), people);
    EXPECT_EQ(dir.read("counters.json.json"), counters);
    EXPECT_TRUE(failures.empty()) << "a refusal, not a disk failure";
    EXPECT_TRUE(app.lastSaveSucceeded());

    save("people", {{"name", "Ravi"}});
    EXPECT_EQ(app.store().countOf("people"), 2u);
    // The backend's own count of bytes must match the real file exactly; the limit is judged by
    // that count, so any drift would refuse too early or too late.
    EXPECT_EQ(dir.read("people.json.json").size(), *json.sizes().tableBytes("people"));
}

// An unreadable file is moved aside on loading so that a later save cannot overwrite it. When even
// that fails, the table must refuse changes, or the next save would destroy the only copy.
TEST_F(Controller, AFileThatCouldNotBeMovedAsideRefusesItsTableBeforeAnythingChanges) {
    testing::FaultyFileSystem files;
    dir.write("people.json.json", "this is not JSON");
    auto faultyOwner =
        testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path(), files);
    AppController& faulty = *faultyOwner;
    faulty.addSaveFailureListener([this](const SaveFailure& f) { failures.push_back(f); });
    // The folder lets nothing be renamed: the unreadable file stays where it is.
    files.failIf = [](const std::string& step) { return step.rfind("rename", 0) == 0; };
    faulty.loadAll();
    // The fault is lifted before saving, so the refusal below comes from what the controller
    // remembers of the load and not from a fresh disk error.
    files.failIf = nullptr;
    try {
        faulty.saveRecord(*faulty.newRecord(table("people")), {{"name", "Asha"}});
        ADD_FAILURE() << "a table whose file is in the way was accepted";
    } catch (const UserError& e) {
        EXPECT_NE(std::string(e.what()).find("could not be moved aside"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(faulty.store().countOf("people"), 0u);
    EXPECT_EQ(dir.read("people.json.json"), "this is not JSON");
    EXPECT_TRUE(failures.empty());
    // Other tables are written as ever.
    faulty.saveRecord(*faulty.newRecord(table("tests")), {{"name", "Ferritin"}});
    // The refusal holds for the one table whose file is in the way; the rest of the folder stays
    // usable.
    EXPECT_TRUE(dir.exists("tests.json.json"));
}

TEST_F(Controller, ATableOverTheLimitIsRefusedAndNothingChanges) {
    auto person = save("people", {{"name", "Asha"}});
    const std::string people = dir.read("people.json.json");
    const std::string counters = dir.read("counters.json.json");
    auto large = editableCopy(*person);
    // The note alone is as long as the whole file may be, so the quotes, keys and id around it
    // push the table over. The limit of 33,554,432 bytes is 32 times 1024 times 1024.
    large->values.set("note", std::string(DataFolder::kMaxFileBytes, 'x'));
    auto test = app.newRecord(table("tests"), {{"name", "Ferritin"}});
    try {
        // Two tables and a counter in one change: none of them may move.
        app.change([&](RecordStore& working) {
            working.putRecord(large);
            working.putRecord(test);
            working.nextNumber("orders", "ORD-");
        });
        ADD_FAILURE() << "a table over the limit was accepted";
    } catch (const UserError& e) {
        EXPECT_STREQ(
            e.what(),
            "The people file would be larger than 33,554,432 bytes, so nothing was saved.");
    }
    EXPECT_FALSE(app.store().getRecord("people", person->id)->values.contains("note"));
    EXPECT_FALSE(app.store().counter("orders"));
    EXPECT_EQ(app.store().countOf("tests"), 0u);
    EXPECT_EQ(dir.read("people.json.json"), people);
    // The tests table would have fitted by itself. It has no file because a change is taken as a
    // whole or not at all.
    EXPECT_FALSE(dir.exists("tests.json.json"));
    EXPECT_EQ(dir.read("counters.json.json"), counters);
    EXPECT_TRUE(failures.empty());  // a refusal, not a disk failure
}

TEST_F(Controller, SampleDataTwiceAddsHigherNumbers) {
    AppDefinition def = testing::testDefinition();
    // The sample writer puts records straight into the store, past saveRecord, so it has to make
    // the ids and draw the order number itself.
    def.sampleData = [&def](RecordStore& store) {
        auto person =
            std::make_shared<Record>(Record{"people", store.newRecordId(), {{"name", "S"}}});
        store.putRecord(person);
        store.putRecord(std::make_shared<Record>(
            Record{"orders",
                   store.newRecordId(),
                   {{"person", person->id}, {"number", store.nextNumber("orders", "ORD-")}}}));
    };
    auto withSampleOwner = testing::makeApp(def, clock, scheduler, dir.path());
    AppController& withSample = *withSampleOwner;
    withSample.loadSampleData();
    // The second run finds the counter at 1 and draws ORD-0002. It adds to the records already
    // there instead of replacing them.
    withSample.loadSampleData();
    auto orders = withSample.store().recordsOf("orders");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[1]->values.get("number").asText(), "ORD-0002");
    EXPECT_TRUE(dir.exists("tests.json.json"));  // every table written
}

TEST_F(Controller, NotifiesOncePerSave) {
    // Compared as a difference, so the test does not depend on what the fixture may have announced
    // earlier.
    int before = notified;
    save("people", {{"name", "A"}});
    EXPECT_EQ(notified, before + 1);
}

}  // namespace
}  // namespace medora
