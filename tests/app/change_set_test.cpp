/*
 * Records each ChangeSet an AppController announces and compares it whole with the expected one,
 * so an extra table, id or counter fails as surely as a missing one. Single saves, cascading
 * deletes, imports and restores all pass through the same listener and are told apart only by what
 * their set contains. Each change must give one set, and a refused change none.
 */
#include <gtest/gtest.h>

#include "app/app_controller.h"
#include "app/backup_restore.h"
#include "base/errors.h"
#include "store/backup_format.h"
#include "test_support.h"
#include "transfer/import_rows.h"
#include "transfer/import_sheet.h"

namespace medora {
namespace {

// What listeners hear for each kind of change.
class ChangeSets : public testing::AppTest {
protected:
    // Loading comes before the listener is added, so what loading announces is not recorded and
    // heard starts out empty in every test.
    ChangeSets() {
        app.loadAll();
        app.addListener([this](const ChangeSet& changes) { heard.push_back(changes); });
    }
    RecordPtr save(const char* table, ValueMap values) {
        return app.saveRecord(*app.newRecord(app.definition().tableByKey(table)), values);
    }
    // Needs at least one recorded change, since back() on an empty vector is undefined. The
    // reference is good only until the next change is recorded.
    const ChangeSet& last() { return heard.back(); }

    std::vector<ChangeSet> heard;
};

// The three lists after a table's name are the ids inserted, updated and removed, in that order.
// The same person id moves from the first to the second when the record is saved again.
TEST_F(ChangeSets, PutReplaceAndRemoveAreEachOneExactSet) {
    RecordPtr person = save("people", {{"name", "Asha"}});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(last(), (ChangeSet{.tables = {{"people", {person->id}, {}, {}}}}));

    app.saveRecord(*person, {{"name", "Asha K"}});
    EXPECT_EQ(last(), (ChangeSet{.tables = {{"people", {}, {person->id}, {}}}}));

    RecordPtr order = save("orders", {{"person", person->id}});
    // Saving an order draws a number, so the counter is named beside the table. A listener that
    // shows counters would otherwise miss the change.
    EXPECT_EQ(last(),
              (ChangeSet{.tables = {{"orders", {order->id}, {}, {}}}, .counters = {"orders"}}));

    app.saveSettings({{"business", "City Lab"}});
    EXPECT_EQ(last(), (ChangeSet{.settings = true}));
}

// Children are listed before their parent, and both tables arrive in one set, so a listener cannot
// see the items gone while the order still seems to be there.
TEST_F(ChangeSets, CascadeDeleteNamesTheChildrenAndTheParent) {
    RecordPtr test = save("tests", {{"name", "HbA1c"}});
    RecordPtr person = save("people", {{"name", "Asha"}});
    RecordPtr order = save("orders", {{"person", person->id}});
    RecordPtr a = save("items", {{"order", order->id}, {"test", test->id}});
    RecordPtr b = save("items", {{"order", order->id}, {"test", test->id}});
    app.deleteRecord(*order);
    EXPECT_EQ(last(), (ChangeSet{.tables = {{"items", {}, {}, {a->id, b->id}},
                                            {"orders", {}, {}, {order->id}}}}));
}

TEST_F(ChangeSets, ARefusedChangeIsNotHeardAndChangesNothing) {
    RecordPtr test = save("tests", {{"name", "HbA1c"}});
    RecordPtr person = save("people", {{"name", "Asha"}});
    RecordPtr order = save("orders", {{"person", person->id}});
    save("items", {{"order", order->id}, {"test", test->id}});
    // Taken after the four saves that set the scene, so only the two refused calls can make a
    // difference.
    const size_t before = heard.size();
    EXPECT_THROW(app.deleteRecord(*test), UserError);
    EXPECT_THROW(app.saveRecord(*app.newRecord(app.definition().tableByKey("orders")), {}),
                 UserError);
    EXPECT_EQ(heard.size(), before);
    // Still 1 from the one good order: the refused order, which has no person, drew no number.
    EXPECT_EQ(app.store().counter("orders"), 1);
}

// The first line is the header and the other two become records. Both ids must come in one set, in
// row order, rather than as two separate changes.
TEST_F(ChangeSets, ImportIsOneSetOfInsertedIds) {
    ImportResult result = importRows(app, app.definition().tableByKey("people"),
                                     readImportFile("Name\nAsha\nRavi\n", "people.csv"));
    ASSERT_EQ(result.count, 2u);
    const auto people = app.store().recordsOf("people");
    EXPECT_EQ(last(), (ChangeSet{.tables = {{"people", {people[0]->id, people[1]->id}, {}, {}}}}));
}

// A restore replaces everything, so its set is marked as reloaded and names the tables without
// relying on single ids.
TEST_F(ChangeSets, RestoreIsHeardAsAReloadOfEveryTable) {
    save("people", {{"name", "Asha"}});
    std::string backup = buildBackupJson(app.definition(), app.store());
    restoreBackupBytes(app, backup);
    EXPECT_TRUE(last().reloaded);
    EXPECT_TRUE(last().settings);
    std::vector<std::string> tables;
    for (const TableChanges& t : last().tables) tables.push_back(t.table);
    std::vector<std::string> defined;
    for (const TableDef& t : app.definition().tables) defined.push_back(t.key);
    // Only people holds a record here, yet every defined table is named, in definition order.
    // Views of tables that are empty after the restore have to refresh too.
    EXPECT_EQ(tables, defined);
}

}  // namespace
}  // namespace medora
