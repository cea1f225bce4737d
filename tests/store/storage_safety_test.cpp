// Saves that are all or nothing across files, files that cannot be read kept aside, one writer
// per folder, counters that never hand out a number twice.

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <limits>

#include "app/app_controller.h"
#include "base/errors.h"
#include "base/json.h"
#include "faulty_file_system.h"
#include "store/data_folder_lock.h"
#include "store/json_folder_backend.h"
#include "store/record_numbers.h"
#include "test_support.h"

namespace medora {
namespace {

namespace fs = std::filesystem;

// Sorted because a directory is listed in no particular order. The names are collected before
// returning, so callers can delete the files while they go through the list.
std::vector<std::string> namesIn(const testing::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Finds a file whose name ends in a part the test does not know, such as a time; gives an empty
// string if there is none.
std::string nameStartingWith(const testing::TempDir& dir, const std::string& prefix) {
    for (const std::string& name : namesIn(dir))
        if (name.rfind(prefix, 0) == 0) return name;
    return {};
}

// Gives the tests one folder that outlives the apps opened on it, so opening a second app stands
// for a restart of the program. The clock comes before the scheduler because the scheduler is
// built on it.
class StorageSafety : public ::testing::Test {
protected:
    // Returns an app that has already loaded the folder. It goes on using the file system passed
    // in, so a faulty one must be declared before the app and outlive it.
    std::unique_ptr<AppController> open(FileSystem& files = testing::realFiles()) {
        // Each run draws ids from a later time, as a real restart would.
        clock.advanceMillis(1);
        auto app = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path(), files);
        app->loadAll();
        return app;
    }
    const TableDef& table(const AppController& app, const char* key) {
        return app.definition().tableByKey(key);
    }

    ManualClock clock;
    testing::ManualScheduler scheduler{clock};
    testing::TempDir dir;
};

// One change that writes three files: a person, an order with its number, the counter.
void addPersonWithOrder(AppController& app, const std::string& name) {
    auto person = app.newRecord(app.definition().tableByKey("people"), {{"name", name}});
    // The number is drawn from the working copy inside the change, so the counter moves together
    // with the order that uses it. Drawn outside, the two could be saved apart.
    app.change([&](RecordStore& working) {
        working.putRecord(person);
        auto order = app.newRecord(
            app.definition().tableByKey("orders"),
            {{"person", person->id}, {"number", working.nextNumber("orders", "ORD-")}});
        working.putRecord(order);
    });
}

// Counts the file steps of one save, then repeats that save once per step and per kind of trouble,
// stopping at that step. After each round a fresh app on the real file system must find one
// consistent state.
TEST_F(StorageSafety, EveryCrashOrFailureDuringASaveLeavesAllOldOrAllNewFiles) {
    // The steps of one save, counted on a run that does not fail.
    size_t stepsOfASave = 0;
    {
        testing::TempDir probe;
        testing::FaultyFileSystem files;
        auto app =
            testing::makeApp(testing::testDefinition(), clock, scheduler, probe.path(), files);
        app->loadAll();
        addPersonWithOrder(*app, "Old");
        // Drops the steps of loading and of the first save. What is counted is a save that
        // replaces existing files, the same situation as in the rounds below.
        files.steps.clear();
        addPersonWithOrder(*app, "New");
        stepsOfASave = files.steps.size();
        // Temporaries of three files, the journal, the renames, the flushes.
        EXPECT_GE(stepsOfASave, 12u);
    }
    // A crash leaves the save through an exception, as if the process had ended there. A failure
    // is reported to the app, which carries on.
    for (bool crash : {true, false}) {
        for (size_t at = 1; at <= stepsOfASave; ++at) {
            SCOPED_TRACE((crash ? "crash at step " : "failure at step ") + std::to_string(at));
            for (const std::string& name : namesIn(dir)) fs::remove(dir.file(name));
            // The app made here ends with the statement, leaving one person, one order and the
            // counter at 1 on disk before the next app opens the folder.
            addPersonWithOrder(*open(), "Old");
            testing::FaultyFileSystem files;
            auto app = open(files);
            // Forgets the steps of opening, so that the step number refers to the save alone.
            files.steps.clear();
            (crash ? files.crashAt : files.failAt) = static_cast<int>(at);
            try {
                addPersonWithOrder(*app, "New");
            } catch (const testing::SimulatedCrash&) {
                // Reached in crash rounds only; a plain failure must not come out of the save as
                // this exception.
                EXPECT_TRUE(crash);
            }
            if (!crash) {
                // A failed save keeps the change in memory and writes it with the next save.
                EXPECT_EQ(app->store().countOf("people"), 2u);
            }
            auto reloaded = open();
            const size_t people = reloaded->store().countOf("people");
            const size_t orders = reloaded->store().countOf("orders");
            const int64_t counter = reloaded->store().counter("orders").value_or(0);
            // Old is 1, 1, 1 and new is 2, 2, 2. A mix such as two people with one order would
            // mean that some files were replaced and others not. A lost counter reads as 0 and
            // fits neither.
            EXPECT_TRUE((people == 1 && orders == 1 && counter == 1) ||
                        (people == 2 && orders == 2 && counter == 2))
                << people << " people, " << orders << " orders, counter " << counter;
            EXPECT_EQ(textOf(*reloaded->store().recordsOf("people")[0], "name"), "Old");
            // Recovering from an interrupted save loses nothing, so the user is not told of it.
            EXPECT_TRUE(reloaded->storageNotices().empty());
            // The next start leaves no temporary file and no journal behind.
            for (const std::string& name : namesIn(dir)) {
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
                EXPECT_NE(name, JsonFolderBackend::kJournal);
            }
        }
    }
}

TEST_F(StorageSafety, TheJournalIsOnDiskBeforeAnyFileIsReplaced) {
    testing::FaultyFileSystem files;
    auto app = open(files);
    files.steps.clear();
    addPersonWithOrder(*app, "A");
    // The first rename that does not put the journal in place, which is the first data file to be
    // replaced.
    auto firstDataRename = std::find_if(files.steps.begin(), files.steps.end(), [](auto& s) {
        return s.rfind("rename ", 0) == 0 && s.rfind("rename medora.journal", 0) != 0;
    });
    auto journalInPlace = std::find_if(files.steps.begin(), files.steps.end(), [](auto& s) {
        return s.rfind("rename medora.journal.tmp-", 0) == 0;
    });
    ASSERT_NE(journalInPlace, files.steps.end());
    ASSERT_NE(firstDataRename, files.steps.end());
    EXPECT_LT(journalInPlace, firstDataRename);
    // A rename is sure to survive a power cut only once its directory has been flushed. Without
    // this step a data file could be replaced on disk while the journal is not there yet.
    EXPECT_EQ(*(journalInPlace + 1), "syncdir");
    // The journal goes last: as long as data files are still being replaced, the next start needs
    // it to bring them to one state.
    EXPECT_EQ(files.steps.back(), "remove medora.journal");
}

// One way to spoil a table file. make receives the path to write to; keptAside says whether the
// file is set aside or still loaded, and reason is the wording expected in the notice, empty if
// there is none.
struct Damage {
    const char* name;
    std::function<void(const std::string& path)> make;
    bool keptAside;
    const char* reason;
};

TEST_F(StorageSafety, ADamagedTableFileIsKeptAsideReportedAndNeverOverwritten) {
    // One byte more than allowed. The case below swaps two of the spaces for brackets, so the size
    // stays at limit + 1 and the content is a valid empty array; the size alone can be the reason.
    const std::string big(DataFolder::kMaxFileBytes + 1, ' ');
    // Returns a function with its own copy of the bytes, to be run later. Binary mode keeps the
    // bytes exactly as given on every system.
    auto write = [](std::string bytes) {
        return [bytes](const std::string& path) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        };
    };
    const Damage cases[] = {
        {"cut short", write("[{\"id\":\"a\",\"name\":\"A\"},{\"id\":\"b\",\"na"), true,
         "it is not valid JSON"},
        {"a Latin-1 byte", write("[{\"id\":\"a\",\"name\":\"Caf\xe9\"}]"), true,
         "it is not UTF-8 text"},
        {"one byte over the limit", write("[" + big.substr(2) + "]"), true,
         "it is larger than 33,554,432 bytes"},
#if !defined(_WIN32)
        // Windows has no FIFOs, and links there need a privilege users lack.
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         true, "it is not a regular file"},
        {"a dangling link",
         [](const std::string& path) { fs::create_symlink("/nonexistent/medora", path); }, true,
         "it is not a regular file"},
#endif
        {"an object, not an array", write("{\"id\":\"a\"}"), true,
         "it is not a JSON array of records"},
        {"a number beyond int64",
         write("[{\"id\":\"a\",\"name\":\"A\",\"n\":123456789012345678901}]"), false, ""},
        {"1e400", write("[{\"id\":\"a\",\"name\":\"A\",\"n\":1e400}]"), false, ""},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a link takes away the link and not its target, so the special files of earlier
        // cases go the same way as ordinary ones.
        for (const std::string& name : namesIn(dir)) fs::remove(dir.file(name));
        {
            auto app = open();
            app->saveRecord(*app->newRecord(table(*app, "people")), {{"name", "Asha"}});
            app->saveSettings({{"business", "City Lab"}});
        }
        // The healthy files as they were before the damage; they must be byte for byte the same at
        // the end.
        const std::string people = dir.read("people.json.json");
        const std::string settings = dir.read("settings.json.json");
        c.make(dir.file("tests.json.json"));
        std::string original;
        // The status is taken without following links, and only a regular file is read: opening a
        // FIFO that has no writer would wait forever.
        if (fs::is_regular_file(fs::symlink_status(dir.file("tests.json.json"))))
            original = dir.read("tests.json.json");

        auto app = open();
        EXPECT_EQ(app->store().countOf("people"), 1u);
        EXPECT_EQ(app->store().settings().get("business").asText(), "City Lab");
        if (!c.keptAside) {
            EXPECT_TRUE(app->storageNotices().empty());
            ASSERT_EQ(app->store().countOf("tests"), 1u);
            const Value& n = app->store().recordsOf("tests")[0]->values.get("n");
            // 1e400 is beyond the range of a double and loads as null. The 21-digit integer does
            // not fit int64 and loads as a real of about 1.23e20. Neither costs the record or the
            // file.
            if (std::string(c.name) == "1e400")
                EXPECT_TRUE(n.isNull());
            else
                EXPECT_TRUE(n.isReal() && n.asReal() > 1.2e20);
            continue;
        }
        EXPECT_EQ(app->store().countOf("tests"), 0u);
        const std::string aside = nameStartingWith(dir, "tests.json.json.unreadable-");
        ASSERT_FALSE(aside.empty());
        // The name ends in the time of the move, so its length is compared with a sample and not
        // its text.
        EXPECT_EQ(aside.size(), std::string("tests.json.json.unreadable-20261216T174500Z").size());
        ASSERT_EQ(app->storageNotices().size(), 1u);
        const StorageNotice& notice = app->storageNotices()[0];
        EXPECT_EQ(notice.file, dir.file(aside));
        EXPECT_EQ(notice.emptiedTable, "tests");
        EXPECT_EQ(notice.message(), "The file " + dir.file("tests.json.json") +
                                        " could not be read (" + c.reason + "). It was kept as " +
                                        dir.file(aside) +
                                        ", and the records of tests start empty.");
        // The table started empty, so this save writes a new file under the usual name. The one
        // set aside must not be touched by it.
        app->saveRecord(*app->newRecord(table(*app, "tests")), {{"name", "Ferritin"}});
        // A FIFO or a dangling link has no content to compare.
        if (!original.empty()) {
            EXPECT_EQ(dir.read(aside), original);
        }
        EXPECT_NE(dir.read("tests.json.json").find("Ferritin"), std::string::npos);
        EXPECT_EQ(dir.read("people.json.json"), people);
        EXPECT_EQ(dir.read("settings.json.json"), settings);
    }
}

TEST_F(StorageSafety, DroppedRecordsAreToldAndTheFileIsCopiedAsideBeforeItsRewrite) {
    // Four entries, of which the first is good. The second has no id, the third is not a record
    // and the fourth repeats "a", which makes the three in the notice.
    const std::string text =
        "[{\"id\":\"a\",\"name\":\"A\"},{\"name\":\"no id\"},7,{\"id\":\"a\",\"name\":\"A2\"}]";
    dir.write("tests.json.json", text);
    auto app = open();
    ASSERT_EQ(app->storageNotices().size(), 1u);
    // A copy, so that it stays usable whatever the save and the dismissal do to the app's own
    // list.
    const StorageNotice notice = app->storageNotices()[0];
    EXPECT_EQ(notice.message().rfind("3 records of " + dir.file("tests.json.json") +
                                         " could not be read (no id, or an id used twice).",
                                     0),
              0u)
        << notice.message();
    EXPECT_EQ(notice.emptiedTable, "");     // the records it could read are all there
    EXPECT_FALSE(fs::exists(notice.file));  // nothing is written before the first change
    // The first save rewrites the table without the dropped entries, so the original text must be
    // copied to the announced name before that.
    app->saveRecord(*app->newRecord(table(*app, "tests")), {{"name", "B"}});
    ASSERT_TRUE(fs::exists(notice.file));
    EXPECT_EQ(testing::realFiles().readFile(notice.file, 1 << 20).bytes, text);
    app->dismissStorageNotice(0);
    EXPECT_TRUE(app->storageNotices().empty());
}

// The counter after loading is the larger of the stored value, if usable, and the highest number
// found in the orders, here 5 from ORD-0005. The number "other" does not count.
TEST_F(StorageSafety, ADamagedCounterIsRebuiltFromTheHighestNumberInUse) {
    struct Case {
        const char* counters;
        int64_t expected;
    } cases[] = {
        {"not json", 5},           {"{}", 5},
        {"{\"orders\":-3}", 5},    {"{\"orders\":2.5}", 5},
        {"{\"orders\":1e300}", 5}, {"{\"orders\":\"9\"}", 5},
        {"{\"orders\":2}", 5},  // lower than a number in use
        {"{\"orders\":9}", 9},     {"{\"orders\":9.0}", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counters);
        for (const std::string& name : namesIn(dir)) fs::remove(dir.file(name));
        dir.write("orders.json.json",
                  "[{\"id\":\"a\",\"number\":\"ORD-0005\"},{\"id\":\"b\",\"number\":\"ORD-0003\"},"
                  "{\"id\":\"c\",\"number\":\"other\"}]");
        dir.write("counters.json.json", c.counters);
        auto app = open();
        // 9.0 is accepted because it is whole; 2.5, a negative, 1e300 and the text "9" are not. A
        // stored 2 is valid but would lead to numbers that orders already carry, so 5 wins.
        EXPECT_EQ(app->store().counter("orders"), c.expected);
        auto person = app->saveRecord(*app->newRecord(table(*app, "people")), {{"name", "P"}});
        auto order =
            app->saveRecord(*app->newRecord(table(*app, "orders")), {{"person", person->id}});
        // The next order goes on from there: ORD-0006 after 5, ORD-0010 after 9.
        EXPECT_EQ(textOf(*order, "number"), numberText("ORD-", c.expected + 1));
    }
}

TEST_F(StorageSafety, CountersAtTheInt64EdgeStopInsteadOfWrapping) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    // One below the largest int64, which leaves exactly one number to give.
    dir.write("counters.json.json", "{\"orders\":" + std::to_string(max - 1) + "}");
    auto app = open();
    auto person = app->saveRecord(*app->newRecord(table(*app, "people")), {{"name", "P"}});
    auto last = app->saveRecord(*app->newRecord(table(*app, "orders")), {{"person", person->id}});
    EXPECT_EQ(textOf(*last, "number"), "ORD-9223372036854775807");
    // Kept to show that the refused attempts below do not write the counters again.
    const std::string counters = dir.read("counters.json.json");
    try {
        app->saveRecord(*app->newRecord(table(*app, "orders")), {{"person", person->id}});
        ADD_FAILURE() << "a number past the largest counter was given";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(),
                     "The numbers of orders have reached the largest number that can be stored; "
                     "no further number can be given.");
    }
    // A batch at the edge is refused the same way.
    EXPECT_THROW(app->change([&](RecordStore& working) {
        // The exception leaves the callback of change, so the working copy is dropped and the
        // order made here does not reach the live store.
        RecordBatch batch = working.startBatch("orders", 1, "ORD-");
        batch.make(1);
        batch.keepNew();
        working.insertBatch(std::move(batch));
    }),
                 UserError);
    EXPECT_EQ(app->store().countOf("orders"), 1u);
    EXPECT_EQ(dir.read("counters.json.json"), counters);
}

TEST_F(StorageSafety, ASecondWriterIsRefusedWithTheHolderNamed) {
    DataFolder folder(testing::realFiles(), "test-app", dir.path());
    auto first = DataFolderLock::acquire(folder, "Medora (process 12)");
    try {
        // With a wait of zero the second writer gives up at once instead of waiting for the folder
        // to become free.
        DataFolderLock::acquire(folder, "medora-cli", std::chrono::milliseconds(0));
        ADD_FAILURE() << "two writers hold one folder";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(),
                     "The data folder is in use by Medora (process 12). Close it and try again; "
                     "nothing was changed.");
    }
    // Giving up the lock object releases the folder, and the same request now succeeds.
    first.reset();
    EXPECT_NE(DataFolderLock::acquire(folder, "medora-cli", std::chrono::milliseconds(0)), nullptr);
}

#if !defined(_WIN32)
TEST_F(StorageSafety, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    testing::TempDir outside;
    outside.write("victim", "precious");
    // The names a careless writer would use, and the target itself.
    fs::create_symlink(outside.file("victim"), dir.file("people.json.json.tmp"));
    fs::create_symlink(outside.file("victim"), dir.file("backup.json"));
    auto app = open();
    app->saveRecord(*app->newRecord(table(*app, "people")), {{"name", "Asha"}});
    // The path is itself a link. The write must replace the link with a regular file and leave the
    // file it points to alone.
    testing::realFiles().writeFileDurably(dir.file("backup.json"), "{}");
    EXPECT_EQ(outside.read("victim"), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("backup.json"))));
    // Temporary names have a changing part after ".tmp-", so two writes for one target never share
    // a file and a name cannot be occupied in advance.
    std::string tmp = testing::realFiles().writeTemporary(dir.file("x"), "1");
    EXPECT_EQ(fileNameOf(tmp).rfind("x.tmp-", 0), 0u);
    EXPECT_NE(testing::realFiles().writeTemporary(dir.file("x"), "2"), tmp);
}
#endif

TEST_F(StorageSafety, InvalidUtf8IsRefusedAtEveryDoorAndNothingChanges) {
    auto app = open();
    auto person = app->saveRecord(*app->newRecord(table(*app, "people")), {{"name", "Asha"}});
    const std::string people = dir.read("people.json.json");
    // 0xE9 is é in Latin-1, but alone at the end of a text it is not valid UTF-8.
    const std::string bad = "Caf\xe9";
    // The ways in which text can enter the app, including a field's key and a value nested in a
    // list. A check on plain field values alone would miss those two.
    std::vector<std::pair<const char*, std::function<void()>>> doors = {
        {"form",
         [&] {
             app->saveRecord(*person, {{"name", bad}});
         }},
        {"new record",
         [&] {
             app->saveRecord(*app->newRecord(table(*app, "people")), {{"name", bad}});
         }},
        {"field key",
         [&] {
             app->saveRecord(*person, {{bad, "x"}});
         }},
        {"list value",
         [&] {
             app->saveRecord(*person, {{"tags", ValueList{Value(bad)}}});
         }},
        {"settings",
         [&] {
             app->saveSettings({{"business", bad}});
         }},
        {"put",
         [&] {
             // Works on a copy, since setting the text on the shared record would change the live
             // store before putRecords could refuse it.
             auto copy = editableCopy(*person);
             copy->values.set("name", bad);
             app->putRecords({copy});
         }},
    };
    for (auto& [door, enter] : doors) {
        SCOPED_TRACE(door);
        EXPECT_THROW(enter(), UserError);
        // A refusal must leave both sides as they were, the record in memory and the file on disk.
        EXPECT_EQ(textOf(*app->store().getRecord("people", person->id), "name"), "Asha");
        EXPECT_EQ(dir.read("people.json.json"), people);
    }
    // No valid settings were saved in this test, so the refused save must not have created the
    // file either.
    EXPECT_FALSE(dir.exists("settings.json.json"));
}

}  // namespace
}  // namespace medora
