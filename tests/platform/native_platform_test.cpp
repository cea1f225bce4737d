// The operating system's own platform, as the programs use it (POSIX files on Linux, Win32 on
// Windows, where these tests run under Wine): the per-user data folder, names in Arabic and
// Devanagari script from the command line to the disk and back, and one writer per folder
// across processes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "cli_run.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "store/data_folder_lock.h"
#include "store/json_folder_backend.h"
#include "test_support.h"

namespace medora {
namespace {

using testing::realFiles;
using testing::TempDir;

// Folder and file names people give, in Arabic and in Hindi, with spaces and digits of their
// own scripts.
const char* const kNames[] = {
    "مختبر الشفاء ٣",
    "प्रयोगशाला — नमूना ४",
};

// Compares whole names byte for byte, so a name that came back from the disk in another encoding
// or normal form would not be found.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

#if defined(_WIN32)
// The variable that the per-user folder is derived from; pointing it at a temporary folder keeps
// the test away from the user's real records.
constexpr const char* kRootVariable = "APPDATA";
// What the platform adds below the root. Its last part is the id the test asks for, so the two
// must change together.
const std::string kBelowRoot = "\\Medora\\diagnostic-medora";
#else
constexpr const char* kRootVariable = "XDG_DATA_HOME";
const std::string kBelowRoot = "/medora/diagnostic-medora";
#endif

// The environment belongs to the whole process, so each test puts the variable back. TearDown also
// runs after a failed ASSERT has left the test body early.
class NativePlatform : public ::testing::Test {
protected:
    void SetUp() override { savedRoot = environmentVariable(kRootVariable); }
    void TearDown() override { testing::setEnvironment(kRootVariable, savedRoot); }

    std::optional<std::string> savedRoot;
    TempDir dir;
};

TEST_F(NativePlatform, RecordsGoToThePerUserFolderOfTheSystem) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const std::string root = joinPath(dir.path(), name);
        // Must come before anything that works out the data folder, the backends below included,
        // since they are given only the id and no path.
        testing::setEnvironment(kRootVariable, root);
        // Fatal on purpose: if the folder came out elsewhere, the steps below would write records
        // outside the temporary folder.
        ASSERT_EQ(userDataFolder("diagnostic-medora"), root + kBelowRoot);

        ManualClock clock;
        testing::ManualScheduler scheduler{clock};
        AppDefinition definition = testing::testDefinition();
        definition.id = "diagnostic-medora";
        {
            // The first controller lives only in this block. It is gone before the second one
            // opens the same folder, so what the second finds has come from the disk.
            AppController app(definition, clock, scheduler,
                              std::make_unique<JsonFolderBackend>(realFiles(), definition.id));
            app.loadAll();
            app.saveRecord(*app.newRecord(app.definition().tableByKey("people")),
                           {{"name", "أسماء"}});
        }
        EXPECT_EQ(realFiles().entryKind(root + kBelowRoot), EntryKind::Folder);
        EXPECT_TRUE(contains(realFiles().listFolder(root + kBelowRoot), "people.json.json"));

        AppController again(definition, clock, scheduler,
                            std::make_unique<JsonFolderBackend>(realFiles(), definition.id));
        again.loadAll();
        // Fatal, because the next line indexes the first record.
        ASSERT_EQ(again.store().countOf("people"), 1u);
        EXPECT_EQ(again.store().recordsOf("people")[0]->values.get("name").asText(), "أسماء");
    }
}

TEST_F(NativePlatform, FilesAndFoldersNamedInAnyScriptAreWrittenReadRenamedAndLocked) {
    FileSystem& files = realFiles();
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        // The name is used for the parent and the child, so createFolders has to make a missing
        // parent in that script too.
        const std::string folder = joinPath(joinPath(dir.path(), name), name);
        files.createFolders(folder);
        const std::string file = joinPath(folder, std::string(name) + ".json");
        files.writeFileDurably(file, "[\"نص\",\"पाठ\"]");
        EXPECT_EQ(files.readFile(file, 1024).bytes, "[\"نص\",\"पाठ\"]");
        // Sizes count bytes, not letters: in UTF-8 the two Arabic letters take 4 bytes and the
        // Hindi word 9, which with 7 bytes of punctuation makes 20 for a text of 12 characters.
        EXPECT_EQ(files.fileSize(file),
                  std::optional<size_t>(std::string("[\"نص\",\"पाठ\"]").size()));
        EXPECT_TRUE(contains(files.listFolder(folder), std::string(name) + ".json"));

        // Mixes a second word and a space into the name, so for the Hindi entry one file name
        // carries both scripts.
        const std::string moved = joinPath(folder, "نسخة " + std::string(name));
        files.renameFile(file, moved);
        EXPECT_EQ(files.entryKind(file), EntryKind::Missing);
        EXPECT_EQ(files.entryKind(moved), EntryKind::Regular);
        files.removeFile(moved);
        // An empty folder also shows that the durable write left no helper file of its own behind.
        EXPECT_EQ(files.listFolder(folder), std::vector<std::string>());

        const std::string lockFile = joinPath(folder, "medora.lock");
        std::unique_ptr<FileLock> first = files.tryLockFile(lockFile, "الأول");
        ASSERT_NE(first, nullptr);
        // A held lock is reported as null, not as an exception, and it must hold between two
        // handles of one process as well.
        EXPECT_EQ(files.tryLockFile(lockFile, "second"), nullptr);
        // Destroying the handle is what releases the lock; the attempt after it must succeed
        // although the same path was locked before.
        first.reset();
        EXPECT_NE(files.tryLockFile(lockFile, "second"), nullptr);
    }
}

TEST_F(NativePlatform, TheCommandLineWorksInFoldersNamedInAnyScript) {
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        // The folder is not created here, so the first command has to make it.
        const std::string data = joinPath(dir.path(), name);
        ASSERT_EQ(testing::runCli(data, {"sample"}).code, 0);
        const testing::CliRun dashboard = testing::runCli(data, {"dashboard"});
        ASSERT_EQ(dashboard.code, 0) << dashboard.err;
        EXPECT_NE(dashboard.out.find("LAB-0002"), std::string::npos);
        EXPECT_TRUE(contains(realFiles().listFolder(data), "orders.json.json"));

        // A backup named in the script, restored into a folder named in it too.
        const std::string backup =
            joinPath(dir.path(), "نسخة احتياطية " + std::string(name) + ".json");
        ASSERT_EQ(testing::runCli(data, {"backup", backup}).code, 0);
        const std::string copy = joinPath(dir.path(), "नकल " + std::string(name));
        const testing::CliRun restored = testing::runCli(copy, {"restore", backup});
        ASSERT_EQ(restored.code, 0) << restored.err;
        // Comparing the whole output checks the restored data without naming single records. The
        // folder for the copy did not exist before the restore.
        EXPECT_EQ(testing::runCli(copy, {"dashboard"}).out, dashboard.out);
    }
}

TEST_F(NativePlatform, AFolderHeldByAnotherProgramIsLeftAlone) {
    const std::string data = joinPath(dir.path(), kNames[0]);
    // The folder is made first, as no command has run in it yet to create it.
    realFiles().createFolders(data);
    DataFolder folder(realFiles(), "diagnostic-medora", data);
    // The holder's text carries this process's id, and the refused command must quote it, so the
    // message is shown to come from the lock and not from a fixed sentence.
    auto held =
        DataFolderLock::acquire(folder, "Medora (process " + std::to_string(processId()) + ")");

    const testing::CliRun refused = testing::runCli(data, {"sample"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("in use by Medora (process " + std::to_string(processId()) + ")"),
              std::string::npos)
        << refused.err;
    // The refusal has to come before the first write: no table file may appear in the held folder.
    EXPECT_FALSE(contains(realFiles().listFolder(data), "orders.json.json"));

    // The same command succeeds once the lock is gone, so the lock alone caused the refusal.
    held.reset();
    EXPECT_EQ(testing::runCli(data, {"sample"}).code, 0);
}

}  // namespace
}  // namespace medora
