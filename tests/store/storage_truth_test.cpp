// Storage that tells the truth: a file the system refuses now is no damaged file, a number is
// given once, a save whose journal is on disk is a save, readers change nothing and read one
// consistent state of the files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/app_controller.h"
#include "base/errors.h"
#include "faulty_file_system.h"
#include "store/data_folder_lock.h"
#include "store/json_folder_backend.h"
#include "store/record_codec.h"
#include "test_support.h"

namespace medora {
namespace {

namespace fs = std::filesystem;

// Runs the application on a temporary folder and checks what is left on disk when reads, renames
// or the stored files go wrong. Apps come from make(), which leaves the load to the test so that
// its failure can be examined, or from open(), which loads at once. The apps of one test share the
// clock and the folder, so a further open() acts as a restart or as a second program beside the
// first. Faults enter through the file system handed in, and contents() taken before and after
// shows whether a file changed.
class StorageTruth : public ::testing::Test {
protected:
    std::unique_ptr<AppController> make(FileSystem& files = testing::realFiles(),
                                        bool readOnly = false) {
        // Each run draws ids from a later time, as a real restart would.
        clock.advanceMillis(1);
        auto app = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path(), files);
        // The mode is set before a load, since a load that may write can move damaged files and
        // finish a journal. The cast to a reference throws for another kind of backend, so no test
        // goes on in the wrong mode.
        dynamic_cast<JsonFolderBackend&>(app->backend()).setReadOnly(readOnly);
        return app;
    }
    std::unique_ptr<AppController> open(FileSystem& files = testing::realFiles(),
                                        bool readOnly = false) {
        auto app = make(files, readOnly);
        app->loadAll();
        return app;
    }
    // Every name in the folder with its bytes (a folder's as "<folder>").
    std::map<std::string, std::string> contents() const {
        // A sorted map makes two snapshots comparable whatever order the directory lists its
        // entries in.
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            out[name] = entry.is_regular_file() ? dir.read(name) : "<folder>";
        }
        return out;
    }
    // The person is saved first because the order refers to it by id, so one call makes two saves.
    // No order number is passed: the app gives it, which the numbering checks rely on.
    RecordPtr addOrder(AppController& app, const std::string& person = "Asha") {
        auto p = app.saveRecord(*app.newRecord(app.definition().tableByKey("people")),
                                {{"name", person}});
        return app.saveRecord(*app.newRecord(app.definition().tableByKey("orders")),
                              {{"person", p->id}});
    }

    // The scheduler is built from the clock, so the clock must stay declared before it.
    ManualClock clock;
    testing::ManualScheduler scheduler{clock};
    testing::TempDir dir;
};

TEST_F(StorageTruth, AFileTheSystemRefusesStopsTheLoadAndMovesNothing) {
    {
        auto app = open();
        addOrder(*app);
        app->saveSettings({{"business", "City Lab"}});
    }
    dir.write("tests.json.json", "not json");  // damaged: would be kept aside by a load
    // Taken after the damaged file is written, so a load that moves that file aside before it
    // meets the refused one fails the comparison.
    const auto before = contents();
    struct Case {
        int error;
        const char* file;
        const char* reason;
    } cases[] = {
        {EACCES, "orders.json.json", "Permission denied"},
        {EMFILE, "counters.json.json", "Too many open files"},
        {EIO, "settings.json.json", "Input/output error"},
        {EACCES, "people.json.json", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testing::FaultyFileSystem files;
        // The hook returns the error for one file and 0, which lets the read pass, for the others.
        files.onRead = [&](const std::string& name) { return name == c.file ? c.error : 0; };
        for (bool readOnly : {false, true}) {
            // With open() the exception would destroy the app on its way out. Built by make(), the
            // app survives the failed load and can still be asked whether it is loaded.
            auto app = make(files, readOnly);
            try {
                app->loadAll();
                ADD_FAILURE() << "loaded";
            } catch (const UserError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "The file " + dir.file(c.file) + " cannot be read now (" + c.reason +
                              "). Nothing was changed; make it readable and try again.");
            }
            EXPECT_FALSE(app->loaded());
            EXPECT_EQ(contents(), before);
        }
    }
    // Readable again: everything is there and numbering goes on.
    auto app = open();
    EXPECT_EQ(app->store().settings().get("business").asText(), "City Lab");
    // Asha's order took ORD-0001, and the eight refused loads must not have used up a number, so
    // the next is ORD-0002.
    EXPECT_EQ(textOf(*addOrder(*app, "Ben"), "number"), "ORD-0002");
}

TEST_F(StorageTruth, ANumberGivenOnceIsNeverGivenAgain) {
    struct Case {
        const char* name;
        // Each damage touches the counters file alone, while the orders file still records 3 as
        // its last number. The higher value wins: a counter lowered to 1 gives way to 3, so 4 is
        // next; 9.5 is cut to 9, which beats 3, so 10 is next.
        std::function<void()> damage;
        const char* next;
    } cases[] = {
        {"counters removed", [&] { fs::remove(dir.file("counters.json.json")); }, "ORD-0004"},
        {"counters damaged", [&] { dir.write("counters.json.json", "{\"ord"); }, "ORD-0004"},
        {"counters lowered", [&] { dir.write("counters.json.json", "{\"orders\":1}"); },
         "ORD-0004"},
        {"a fractional counter is cut off",
         [&] { dir.write("counters.json.json", "{\"orders\":9.5}"); }, "ORD-0010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop walks the copy that contents() returned, so removing files does not disturb it.
        // Each case then starts its numbering at 1 again.
        for (const auto& [name, bytes] : contents()) fs::remove_all(dir.file(name));
        {
            auto app = open();
            for (const char* person : {"A", "B", "C"}) addOrder(*app, person);
            // The last order goes, and with it the highest number in use.
            app->deleteRecord(*app->store().recordsOf("orders").back());
        }
        const std::string orders = dir.read("orders.json.json");
        // Order 3 is deleted, yet its number stays in the file, as an array placed after the last
        // record object.
        EXPECT_TRUE(orders.ends_with("},[\"lastNumber\",3]]")) << orders;
        // A reader that skips elements that are not objects reads the records alone.
        size_t elements = 0;
        std::optional<RecordBatch> batch = decodeTable("orders", orders, &elements);
        ASSERT_TRUE(batch);
        // Three orders less the deleted one; the lastNumber pair must not count as a record.
        EXPECT_EQ(batch->size(), 2u);
        c.damage();
        auto app = open();
        EXPECT_EQ(textOf(*addOrder(*app, "D"), "number"), c.next);
        // A notice is allowed but not required. If there is one, the first must name the counters
        // and not blame another file.
        EXPECT_TRUE(app->storageNotices().empty() ||
                    app->storageNotices()[0].message().find("counters") != std::string::npos);
    }
}

TEST_F(StorageTruth, ASaveWhoseJournalIsOnDiskIsASave) {
    struct Case {
        const char* name;
        bool failsForGood;
    } cases[] = {{"a rename fails once", false}, {"renames keep failing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : contents()) fs::remove_all(dir.file(name));
        // The temporary app lives only to the end of this statement, so it is gone before the app
        // with the faulty files opens.
        addOrder(*open(), "Old");
        testing::FaultyFileSystem files;
        auto app = open(files);
        std::vector<SaveFailure> failures;
        app->addSaveFailureListener([&](const SaveFailure& f) { failures.push_back(f); });
        bool failed = false;
        // Set after the load, so only the change below meets the fault. Renames that involve the
        // journal pass, which lets the journal reach the disk before the first data file is
        // refused.
        files.failIf = [&](const std::string& step) {
            const bool dataRename =
                step.rfind("rename ", 0) == 0 && step.find("medora.journal") == std::string::npos;
            // In the first case only the first data rename is refused and a later attempt goes
            // through. In the second every data rename is refused.
            if (!dataRename || (failed && !c.failsForGood)) return false;
            failed = true;
            return true;
        };
        // One change, three files: under a journal.
        app->change([&](RecordStore& working) {
            auto person = app->newRecord(app->definition().tableByKey("people"), {{"name", "New"}});
            working.putRecord(person);
            // The number is drawn from the working store, so the raised counter belongs to the
            // same change as the two records. That is why the counter must be 2 after the reload.
            working.putRecord(app->newRecord(
                app->definition().tableByKey("orders"),
                {{"person", person->id}, {"number", working.nextNumber("orders", "ORD-")}}));
        });
        EXPECT_TRUE(failed);
        EXPECT_TRUE(failures.empty());
        EXPECT_TRUE(app->lastSaveSucceeded());
        auto& backend = dynamic_cast<JsonFolderBackend&>(app->backend());
        // A single refusal must already be made good here, with nothing pending. When refusals
        // last, the journal has to stay, as it is what completes the save later.
        EXPECT_EQ(backend.journalPending(), c.failsForGood);
        // A reader already sees the change; the next start finishes it.
        EXPECT_EQ(open(testing::realFiles(), true)->store().countOf("orders"), 2u);
        // The writer must open after the reader above: its load finishes the journal and removes
        // it, so in the other order the reader would never meet a pending one.
        auto reloaded = open();
        EXPECT_EQ(reloaded->store().countOf("people"), 2u);
        EXPECT_EQ(reloaded->store().countOf("orders"), 2u);
        EXPECT_EQ(reloaded->store().counter("orders"), 2);
        EXPECT_FALSE(dir.exists(JsonFolderBackend::kJournal));
    }
}

TEST_F(StorageTruth, AReaderChangesNothingAndReadsOneStateOfTheFiles) {
    addOrder(*open(), "Old");
    // A save whose renames the disk refused once its journal was on disk: still to be finished.
    {
        // Declared before the app, so it outlives the app that was given it.
        testing::FaultyFileSystem files;
        auto app = open(files);
        files.failIf = [](const std::string& step) {
            return step.rfind("rename ", 0) == 0 &&
                   step.find("medora.journal") == std::string::npos;
        };
        addOrder(*app, "New");
        ASSERT_TRUE(dir.exists(JsonFolderBackend::kJournal));
    }
    // Cut off in the middle of a record, so it is not valid JSON. A reader has to report it and
    // leave it in place.
    dir.write("tests.json.json", "[{\"id\":\"t\",\"na");
    dir.write("notes.tmp-keep", "a user's file");
    const auto before = contents();

    auto reader = open(testing::realFiles(), true);
    EXPECT_EQ(contents(), before);
    // Two people are seen although the data renames were refused, so the reader must take the
    // pending change into account without finishing it.
    EXPECT_EQ(reader->store().countOf("people"), 2u);
    EXPECT_EQ(reader->store().countOf("orders"), 2u);
    ASSERT_EQ(reader->storageNotices().size(), 1u);
    EXPECT_EQ(reader->storageNotices()[0].message(),
              "The file " + dir.file("tests.json.json") +
                  " could not be read (it is not valid JSON). It was left as it is, and the "
                  "records of tests are shown empty.");
    EXPECT_THROW(reader->saveSettings({{"business", "x"}}), UserError);
    EXPECT_EQ(contents(), before);

    // A writer's save that runs while the reader is between two files makes the reader read
    // them again, so it never sees the new people beside the old orders.
    testing::FaultyFileSystem files;
    // Counts reads of the orders file and its temporaries only. The save runs at the first of
    // them; saving at each would change the files under every new attempt. The writer opened
    // inside the hook uses the real files, so it does not call the hook again.
    int reads = 0;
    files.onRead = [&](const std::string& name) {
        // The journal still stands, so the reader takes orders from its temporary.
        if (name.starts_with("orders.json.json") && ++reads == 1) addOrder(*open(), "Meanwhile");
        return 0;
    };
    auto consistent = open(files, true);
    EXPECT_GE(reads, 2);
    EXPECT_EQ(consistent->store().countOf("people"), consistent->store().countOf("orders"));
    // Equal counts alone would also accept the state before the save, 2 and 2. A reader opened
    // afterwards sees 3 people, so the consistent state must also be the new one.
    EXPECT_EQ(consistent->store().recordsOf("people").size(),
              open(testing::realFiles(), true)->store().countOf("people"));
}

TEST_F(StorageTruth, OnlyOurOwnTemporariesAreClearedAndAFileKeepsItsMode) {
    open()->saveSettings({{"business", "City Lab"}});
#if !defined(_WIN32)
    // A rename puts the new file's mode in place of the old one's, so a save has to carry the mode
    // over. With the common umask 022 a plain new file would get 0644, which 0640 tells apart.
    ASSERT_EQ(::chmod(dir.file("settings.json.json").c_str(), 0640), 0);
#endif
    // Of the names made here, this one is a data file's name followed by .tmp- and three numbers,
    // and it is a regular file, so it alone is cleared.
    dir.write("settings.json.json.tmp-12-0-345", "a save that never reached its journal");
    dir.write("notes.tmp-keep", "a user's file");
    dir.write("settings.json.json.tmp-old", "not one of our names");
    // The name fits the pattern, but a folder must be left standing.
    fs::create_directory(dir.file("orders.json.json.tmp-1-2-3"));
    auto app = open();
    EXPECT_FALSE(dir.exists("settings.json.json.tmp-12-0-345"));
    for (const char* kept : {"notes.tmp-keep", "settings.json.json.tmp-old"})
        EXPECT_TRUE(dir.exists(kept)) << kept;
    EXPECT_TRUE(fs::is_directory(dir.file("orders.json.json.tmp-1-2-3")));

    app->saveSettings({{"business", "Lab Two"}});
#if !defined(_WIN32)
    // Windows files have no mode bits: who may read them comes from the folder's access list.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("settings.json.json").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

TEST_F(StorageTruth, SomethingElseAtOurNamesIsNamedAndNothingRuns) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    } cases[] = {
        {"medora.journal", [](const std::string& p) { fs::create_directory(p); }},
        {"medora.lock", [](const std::string& p) { fs::create_directory(p); }},
#if !defined(_WIN32)
        // Making a link needs a privilege on Windows, and Wine makes none.
        {"medora.lock", [](const std::string& p) { fs::create_symlink("/nonexistent", p); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder left by one medora.lock case must go before the next can put a link at the
        // same name. For a link, remove_all removes the link itself and does not follow it.
        for (const auto& [name, bytes] : contents()) fs::remove_all(dir.file(name));
        c.make(dir.file(c.name));
        const std::string sentence =
            dir.file(c.name) +
            " is a folder or a link where Medora keeps a file of its own, so the data folder "
            "cannot be used. Move it away and try again.";
        try {
            DataFolder folder(testing::realFiles(), "test-app", dir.path());
            // Any of the three steps may be the one that throws, but the sentence must be the
            // same. The lock is kept in a variable so that it is still held while open() runs.
            auto lock = DataFolderLock::acquire(folder, "test", std::chrono::milliseconds(0));
            open();
            ADD_FAILURE() << "opened";
        } catch (const UserError& e) {
            EXPECT_EQ(e.what(), sentence);
        }
    }
}

TEST_F(StorageTruth, AByteOrderMarkIsSkippedAndControlCharactersAreRefused) {
    dir.write("people.json.json", "\xEF\xBB\xBF[{\"id\":\"p\",\"name\":\"Asha\"}]");
    auto app = open();
    EXPECT_TRUE(app->storageNotices().empty());
    ASSERT_EQ(app->store().countOf("people"), 1u);
    // Holds the byte order mark too, so the comparison after each refusal shows that the file was
    // not even rewritten without it.
    const std::string people = dir.read("people.json.json");
    RecordPtr asha = app->store().recordsOf("people")[0];
    const std::string control =
        "A text of people holds a control character, so nothing was saved. Enter it again as "
        "plain text.";
    const std::string invalid =
        "A text of people is not valid UTF-8, so nothing was saved. Enter it again as plain "
        "text.";
    const struct {
        // The bytes C2 9B are valid UTF-8 for the control character U+009B, so they count as
        // control. A lone E9 opens a three-byte sequence that never comes, so it is invalid.
        const char* text;
        const std::string& refusal;
    } cases[] = {
        {"\x1b[2J", control},
        {"Bell\a", control},
        {"Right\u202Eto left", control},
        {"Isolate\u2067", control},
        {"C1\xC2\x9B", control},
        {"Del\x7F", control},
        {"Ayşe\x01", control},
        {"Caf\xe9", invalid},
        // Both: what is not UTF-8 is named first, wherever the control character stands.
        {"\x1b Caf\xe9", invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            app->saveRecord(*asha, {{"name", std::string(c.text)}});
            ADD_FAILURE() << "stored";
        } catch (const UserError& e) {
            EXPECT_EQ(e.what(), c.refusal);
        }
        // The same text in the middle of a batch of new records refuses the whole batch.
        RecordBatch batch = app->store().startBatch("people", 3);
        // The refused text stands between two good ones, so the count of 1 below also proves that
        // Ravi, made before it, was not stored.
        for (const char* name : {"Ravi", c.text, "Mira"}) {
            batch.make(1).values.set("name", std::string(name));
            batch.keepNew();
        }
        try {
            app->insertBatch(std::move(batch));
            ADD_FAILURE() << "stored";
        } catch (const UserError& e) {
            EXPECT_EQ(e.what(), c.refusal);
        }
        EXPECT_EQ(app->store().countOf("people"), 1u);
        EXPECT_EQ(dir.read("people.json.json"), people);
    }
    // Tab, carriage return and line feed are accepted although they are control characters, and so
    // are Arabic letters: only the marks that force a direction are refused above, not
    // right-to-left text.
    app->saveRecord(*asha,
                    {{"name", "Tab\tand\r\nlines, \u0627\u0644\u0639\u0631\u0628\u064a\u0629"}});
    EXPECT_NE(dir.read("people.json.json"), people);
}

}  // namespace
}  // namespace medora
