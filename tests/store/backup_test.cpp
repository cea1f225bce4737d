/*
 * Checks that a backup taken from one store can be restored into another state and gives back the
 * same records, settings and numbering, and that a refused restore changes nothing. A backup is
 * JSON text built from the store; it goes through fake dialogs or straight into the restore call,
 * and the result is judged by building the text again and comparing the two. Where the disk
 * matters, the data files are read directly or a second controller loads the same folder. Each
 * test starts from the small set of data that the fixture saves.
 */
#include <gtest/gtest.h>

#include "app/app_controller.h"
#include "app/backup_restore.h"
#include "base/errors.h"
#include "base/json.h"
#include "faulty_file_system.h"
#include "store/backup_format.h"
#include "test_support.h"

namespace medora {
namespace {

class Backup : public testing::AppTest {
protected:
    // The order refers to the person by id and takes the first order number, so a restore has a
    // link and a counter to bring back as well as plain values. The fixed date ends up in the
    // suggested file name.
    Backup() {
        clock.setToday(Date{2025, 3, 5});
        auto person = app.saveRecord(*app.newRecord(def().tableByKey("people")),
                                     {{"name", "Ayşe"}, {"count", 3}});
        app.saveRecord(*app.newRecord(def().tableByKey("orders")),
                       {{"person", person->id}, {"status", "Closed"}});
        app.saveSettings({{"business", "City Lab"}, {"currency", "KSh"}, {"decimals", 2}});
    }
    const AppDefinition& def() { return app.definition(); }
    // Serves as a fingerprint of the whole state: two stores count as equal when their backup
    // texts are equal byte for byte.
    std::string snapshot() { return buildBackupJson(app.definition(), app.store()); }

    // Stands in for the user: a save leaves its name and bytes here, and an open returns what the
    // test put in nextOpenBytes. With that unset, the open counts as cancelled.
    testing::MemoryDialogs dialogs;
};

TEST_F(Backup, SaveThenRestoreReproducesEverything) {
    ASSERT_TRUE(saveBackup(app, dialogs));
    EXPECT_EQ(dialogs.savedName, "test-app-backup-2025-03-05.json");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this prefix.
    EXPECT_EQ(dialogs.savedBytes.rfind(
                  "{\"format\":\"tessory-test-app-backup\",\"version\":1,\"settings\":", 0),
              0u);
    const std::string saved = dialogs.savedBytes;

    // Change everything, then restore into a fresh controller over the same folder.
    app.saveRecord(*app.newRecord(def().tableByKey("tests")), {{"name", "CBC"}});
    app.saveSettings({});
    dialogs.nextOpenBytes = saved;
    ASSERT_TRUE(restoreBackup(app, dialogs));
    EXPECT_EQ(snapshot(), saved);

    // A second controller on the same folder shows that the restore reached the disk and not only
    // the memory of the first one.
    auto reloadedOwner = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
    AppController& reloaded = *reloadedOwner;
    reloaded.loadAll();
    EXPECT_EQ(buildBackupJson(reloaded.definition(), reloaded.store()), saved);
    // The counter came back too: the fixture's order had number 1, so the next one is ORD-0002 and
    // not a repeat.
    auto order = reloaded.saveRecord(*reloaded.newRecord(def().tableByKey("orders")),
                                     {{"person", reloaded.store().recordsOf("people")[0]->id}});
    EXPECT_EQ(order->values.get("number").asText(), "ORD-0002");
}

// A backup of the test definition with these parts after its format.
std::string whole(const std::string& parts) {
    // No version is written here; the restores below that succeed with this text show that it may
    // be absent.
    return "{\"format\":\"tessory-test-app-backup\"," + parts + "}";
}

// "tables" with people, orders and items as given (an empty text leaves the table out), and
// the other tables empty.
std::string tables(const std::string& people, const std::string& orders, const std::string& items) {
    // People is the one table that is always written, since each later part begins with a comma.
    std::string out = "\"tables\":{\"people\":" + people;
    if (!orders.empty()) out += ",\"orders\":" + orders;
    if (!items.empty()) out += ",\"items\":" + items;
    // Filling in every other table leaves the omitted one as the only thing missing, so the
    // refusal must name that table.
    for (const TableDef& table : testing::testDefinition().tables)
        if (table.key != "people" && table.key != "orders" && table.key != "items")
            out += ",\"" + table.key + "\":[]";
    return out + "}";
}

TEST_F(Backup, RefusalsLeaveTheStoreUntouched) {
    const std::string before = snapshot();
    const std::string filesBefore = dir.read("people.json.json");
    struct Case {
        std::string bytes;
        std::optional<size_t> size;
        const char* message;
    } cases[] = {
        {"{\"format\":\"tessory-other-backup\",\"tables\":{}}",
         {},
         "This is not a Test App backup file."},
        {"[1,2]", {}, "This is not a Test App backup file."},
        {"{\"format\":\"tessory-test-app-backup\"", {}, "The file is not valid JSON."},
        {"{\"format\":\"tessory-test-app-backup\",\"x\":\"\xff\"}",
         {},
         "The file is not UTF-8 text."},
        // Six files of at most 32 MiB each and a frame: 193 MiB for this definition.
        {"{}", maxBackupBytes(testing::testDefinition()) + 1, "The file is larger than 193 MB."},
        {"{\"format\":\"tessory-test-app-backup\",\"counters\":{\"orders\":\"7\"}}",
         {},
         "The backup file holds a counter that is not a number."},
        // A backup replaces everything, so one that is not whole is refused before anything.
        {whole("\"tables\":[]"),
         {},
         "The backup file is not whole: it holds no list of records for tests. Nothing was "
         "changed."},
        {whole(tables("[]", "[]", "")),
         {},
         "The backup file is not whole: it holds no list of records for items. Nothing was "
         "changed."},
        {whole(tables("[{\"id\":\"p\",\"name\":\"X\"},{\"name\":\"no id\"}]", "[]", "[]")),
         {},
         "The backup file is not whole: an entry of people is not a record with an id. Nothing was "
         "changed."},
        {whole(tables("[1]", "[]", "[]")),
         {},
         "The backup file is not whole: an entry of people is not a record with an id. Nothing was "
         "changed."},
        {whole(tables("[]", "[{\"id\":null}]", "[]")),
         {},
         "The backup file is not whole: an entry of orders is not a record with an id. Nothing was "
         "changed."},
        {whole(tables("[{\"id\":\"p\"},{\"id\":\"p\"}]", "[]", "[]")),
         {},
         "The backup file is not whole: the id p is used twice in people. Nothing was changed."},
    };
    for (const auto& c : cases) {
        dialogs.nextOpenBytes = c.bytes;
        // Only the oversize case sets a size. Its bytes are just {}, which would be refused as a
        // foreign file, so getting the size message shows that the size is checked first and no
        // huge file has to be made.
        dialogs.nextOpenSize = c.size;
        try {
            restoreBackup(app, dialogs);
            ADD_FAILURE() << c.bytes;
        } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Compared after each case, in memory and on disk, so every case also starts from the same
        // untouched state.
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(dir.read("people.json.json"), filesBefore);
    }
    // Cancelling is not an error: the restore returns false and throws nothing.
    dialogs.nextOpenBytes.reset();
    EXPECT_FALSE(restoreBackup(app, dialogs));  // cancelled
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Backup, MissingSettingsRestoreEmptyAndCountersNeverGoBack) {
    // The order counter stands at 1 from the fixture and the backup gives 4.7, so the result is 4,
    // the higher whole number. The table named unknown is not in the definition and is passed over
    // without a refusal.
    restoreBackupBytes(app, whole("\"counters\":{\"orders\":4.7}," +
                                  tables("[{\"id\":\"p\",\"name\":\"X\"}]", "[]", "[]") +
                                  ",\"unknown\":[{\"id\":\"u\"}]"));
    EXPECT_TRUE(app.store().settings().empty());
    EXPECT_EQ(app.moneyFormat().symbol, "Rs");
    // A fraction is cut off.
    EXPECT_EQ(app.store().counter("orders"), 4);
    EXPECT_EQ(app.store().countOf("people"), 1u);
    EXPECT_EQ(app.store().countOf("orders"), 0u);
    EXPECT_EQ(dir.read("orders.json.json"), "[[\"lastNumber\",4]]");
    EXPECT_EQ(dir.read("settings.json.json"), "{}");
    // An older backup never takes numbering back below a number already given.
    for (int i = 0; i < 3; ++i)
        app.saveRecord(*app.newRecord(def().tableByKey("orders")), {{"person", "p"}});
    // Numbering stood at 4, and the three orders above took 5, 6 and 7. The backup says 1, but the
    // counter stays at 7, so the next order gets ORD-0008 although the restored order table is
    // empty.
    restoreBackupBytes(app, whole("\"counters\":{\"orders\":1}," + tables("[]", "[]", "[]")));
    EXPECT_EQ(textOf(*app.saveRecord(*app.newRecord(def().tableByKey("orders")), {{"person", "p"}}),
                     "number"),
              "ORD-0008");
}

TEST_F(Backup, ARestoreThatCannotBeWrittenIsRefusedAndNothingChanges) {
    const std::string backup = snapshot();
    // Makes the current state differ from the backup, so that even a partly applied restore would
    // show in the comparisons below.
    app.saveRecord(*app.newRecord(def().tableByKey("people")), {{"name", "After"}});
    const std::string before = snapshot();
    std::map<std::string, std::string> files;
    for (const char* name : {"people", "orders", "counters", "settings"})
        files[name] = dir.read(std::string(name) + ".json.json");
    // Declared before the controller that uses it, so it is destroyed after it. The controller
    // works on the same real folder, and failIf decides by the text of each step whether that step
    // fails.
    testing::FaultyFileSystem faultyFiles;
    auto faultyOwner =
        testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path(), faultyFiles);
    AppController& faulty = *faultyOwner;
    faulty.loadAll();
    // Each file in turn cannot be written or flushed: the restore is refused whole.
    for (const char* file :
         {"write tests.json.json", "write orders.json.json", "sync settings.json.json"}) {
        SCOPED_TRACE(file);
        faultyFiles.failIf = [&](const std::string& step) { return step.rfind(file, 0) == 0; };
        try {
            restoreBackupBytes(faulty, backup);
            ADD_FAILURE() << "restored";
        } catch (const UserError& e) {
            // Only the start of the message is compared, up to the injected reason, because the
            // rest depends on which step failed.
            EXPECT_EQ(std::string(e.what()).rfind("The backup could not be written to the data "
                                                  "folder (injected: ",
                                                  0),
                      0u)
                << e.what();
        }
        // A refusal must leave memory as it was, and the files must hold the same bytes as before
        // the attempt.
        EXPECT_EQ(buildBackupJson(faulty.definition(), faulty.store()), before);
        for (const auto& [name, bytes] : files)
            EXPECT_EQ(dir.read(name + ".json.json"), bytes) << name;
    }
    // A rename that fails once the journal is on disk cannot be taken back: the restore
    // stands, is a save, and the next start finishes it.
    std::vector<SaveFailure> failures;
    faulty.addSaveFailureListener([&](const SaveFailure& f) { failures.push_back(f); });
    faultyFiles.failIf = [](const std::string& step) {
        return step.rfind("rename counters.json.json.tmp-", 0) == 0;
    };
    restoreBackupBytes(faulty, backup);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(faulty.lastSaveSucceeded());
    EXPECT_EQ(buildBackupJson(faulty.definition(), faulty.store()), backup);
    // This controller has no injected faults, so loading can complete the rename that failed above
    // and arrive at the full backup.
    auto reloaded = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
    reloaded->loadAll();
    EXPECT_EQ(buildBackupJson(reloaded->definition(), reloaded->store()), backup);

    // With the fault gone, the same controller must still be able to restore after its unfinished
    // rename, and end in the same state.
    faultyFiles.failIf = nullptr;
    restoreBackupBytes(faulty, backup);
    EXPECT_EQ(buildBackupJson(faulty.definition(), faulty.store()), backup);
}

TEST_F(Backup, EveryBackupSaveBackupWritesCanBeRestored) {
    // Two tables of 8 MB each: the backup is larger than the old 15 MB limit.
    std::string name(400, 'n');
    // The names alone come to 2 x 19000 x 400 = 15,200,000 bytes. The limit compared below is
    // 15,728,640, so the ids and JSON around each record, about 14 bytes or more, carry the backup
    // past it.
    app.change([&](RecordStore& working) {
        for (const char* table : {"tests", "people"}) {
            RecordBatch batch = working.startBatch(table, 0);
            for (int i = 0; i < 19000; ++i) {
                batch.make(1).values.set("name", Value(name));
                batch.keepNew();
            }
            working.insertBatch(std::move(batch));
        }
    });
    const std::string backup = snapshot();
    ASSERT_GT(backup.size(), 15728640u);
    testing::MemoryDialogs chosen;
    chosen.nextOpenBytes = backup;
    chosen.nextOpenSize = backup.size();
    EXPECT_TRUE(restoreBackup(app, chosen));
    // The 19000 people from the batch and the one saved by the fixture.
    EXPECT_EQ(app.store().countOf("people"), 19001u);
}

}  // namespace
}  // namespace medora
