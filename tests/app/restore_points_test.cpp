// A restore first keeps the records as they stood in a restore point, which restores them back;
// only the newest five stay; a refused file or a restore point that cannot be written changes
// nothing, and then no older restore point is pushed out.

#include <gtest/gtest.h>

#include "app/app_controller.h"
#include "app/restore_points.h"
#include "base/errors.h"
#include "faulty_file_system.h"
#include "store/backup_format.h"
#include "test_support.h"

namespace medora {
namespace {

// Every test starts with one person saved and a backup taken at that moment. Restoring that backup
// is the change that the restore points have to make undoable.
class RestorePointsTest : public testing::AppTest {
protected:
    RestorePointsTest() {
        app.saveRecord(*app.newRecord(app.definition().tableByKey("people")), {{"name", "Before"}});
        backup = snapshot();
    }
    std::string snapshot() { return buildBackupJson(app.definition(), app.store()); }
    std::optional<std::string> restore(const std::string& bytes) {
        dialogs.nextOpenBytes = bytes;
        return restoreBackupKeepingPoint(app, dialogs, points);
    }
    std::string readFile(const std::string& path) {
        // Reads at most 67,108,864 bytes, 2 to the power of 26, which is ample for the small files
        // made here.
        return testing::realFiles().readFile(path, 1 << 26).bytes;
    }

    testing::MemoryDialogs dialogs;
    RestorePoints points{testing::realFiles(), dir.path()};
    std::string backup;
};

TEST_F(RestorePointsTest, ARestoreKeepsTheRecordsFromBeforeAndTheyRestoreBack) {
    app.saveRecord(*app.newRecord(app.definition().tableByKey("people")), {{"name", "Since"}});
    app.saveSettings({{"business", "City Lab"}});
    const std::string beforeRestore = snapshot();

    std::optional<std::string> message = restore(backup);
    ASSERT_TRUE(message);
    // The whole state is compared as backup text, so both the later person and the later setting
    // must be gone.
    EXPECT_EQ(snapshot(), backup);
    ASSERT_EQ(points.list(app.definition()).size(), 1u);
    const std::string kept = points.list(app.definition()).front();
    // The name is built from the app's name and the time on the test clock, which stands at
    // midnight on 7 March 2025.
    EXPECT_EQ(kept, dir.path() + "/restore-points/test-app-before-restore-20250307T000000Z.json");
    EXPECT_EQ(*message, "Backup restored. Your records from before are kept in " + kept + ".");
    EXPECT_EQ(readFile(kept), beforeRestore);

    // Undoing the wrong restore: the restore point is an ordinary backup file.
    ASSERT_TRUE(restore(readFile(kept)));
    // Nothing is lost on the way there and back: the person Since and the business name have both
    // returned.
    EXPECT_EQ(snapshot(), beforeRestore);
}

TEST_F(RestorePointsTest, OnlyTheNewestFiveStay) {
    // Two restores within one second and five more, a minute apart.
    std::vector<std::string> made;
    for (int i = 0; i < 7; ++i) {
        // The first two rounds share one clock reading, so their names would be the same; the
        // second gets the ending -2 instead of overwriting the first. The other five move on a
        // minute each.
        if (i >= 2) clock.advanceMillis(60'000);
        // Gives each kept state its own mark, so a restore point can be matched to its round.
        app.saveSettings({{"business", "Lab " + std::to_string(i)}});
        ASSERT_TRUE(restore(backup));
        // The list runs from oldest to newest, so the last entry is the one just made.
        made.push_back(points.list(app.definition()).back());
    }
    EXPECT_EQ(made[0],
              dir.path() + "/restore-points/test-app-before-restore-20250307T000000Z.json");
    EXPECT_EQ(made[1],
              dir.path() + "/restore-points/test-app-before-restore-20250307T000000Z-2.json");
    // Seven were made and five stay: the first two are gone, and the -2 ending must sort after the
    // plain name of the same second for that to be right.
    EXPECT_EQ(points.list(app.definition()),
              std::vector<std::string>(made.begin() + 2, made.end()));
    // A restore point holds the state before its restore, so the last one must contain Lab 6.
    EXPECT_NE(readFile(made[6]).find("\"business\":\"Lab 6\""), std::string::npos);
    // A file of someone else's in the folder is neither counted nor removed.
    testing::realFiles().writeFileDurably(dir.path() + "/restore-points/notes.json", "{}");
    ASSERT_TRUE(restore(backup));
    EXPECT_TRUE(dir.exists("restore-points/notes.json"));
    EXPECT_EQ(points.list(app.definition()).size(), 5u);
}

TEST_F(RestorePointsTest, RefusalsKeepTheDataAndEveryRestorePoint) {
    // Leaves one restore point in place, so the cases below can show that a refusal does not push
    // it out.
    ASSERT_TRUE(restore(backup));
    const std::vector<std::string> pointsBefore = points.list(app.definition());
    app.saveRecord(*app.newRecord(app.definition().tableByKey("people")), {{"name", "Since"}});
    const std::string before = snapshot();

    struct Case {
        const char* what;
        std::string bytes;
        bool faultyDisk;
        std::string message;
    } cases[] = {
        {"another app's backup", "{\"format\":\"tessory-other-backup\"}", false,
         "This is not a Test App backup file."},
        {"not JSON", "{\"format\"", false, "The file is not valid JSON."},
        {"no room for the restore point", backup, true,
         "Nothing was restored: your current records could not be kept as a restore point "
         "first. (injected: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FaultyFileSystem faulty;
        // Fails every write, but only for the restore points built on this file system. The app
        // keeps its working disk, so the refusal can come from nothing but the restore point.
        faulty.failIf = [](const std::string& step) { return step.rfind("write ", 0) == 0; };
        RestorePoints faultyPoints(faulty, dir.path());
        dialogs.nextOpenBytes = c.bytes;
        try {
            restoreBackupKeepingPoint(app, dialogs, c.faultyDisk ? faultyPoints : points);
            ADD_FAILURE() << "restored";
        } catch (const UserError& e) {
            // Compares the beginning only, since the disk case ends with a detail from the failing
            // step.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        // The third case uses a good backup, so this shows that the restore point is written
        // before any record is replaced.
        EXPECT_EQ(snapshot(), before);
        // The list is unchanged in both directions: nothing is pushed out, and a file that is
        // refused leaves no new restore point behind.
        EXPECT_EQ(points.list(app.definition()), pointsBefore);
    }
}

}  // namespace
}  // namespace medora
