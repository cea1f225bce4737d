// medora-cli and the data folder: one writer at a time, damaged files reported, output that a
// stored text cannot forge, texts that are not UTF-8 refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "store/data_folder.h"
#include "store/data_folder_lock.h"
#include "test_support.h"

namespace medora::testing {
namespace {

using ::testing::HasSubstr;

// `code` is the exit status, or -1 when the process did not end by exiting, for example on a
// signal.
struct Outcome {
    int code;
    std::string out, err;
};

// Runs the real program in a child process. Starting and waiting are separate steps, so a test can
// have several commands running at once or hold the folder's lock itself meanwhile.
class StorageCli : public ::testing::Test {
protected:
    std::string data() const { return dir.file("data"); }

    // Starts medora-cli without waiting; its output goes to files named after `tag`.
    pid_t start(const std::vector<std::string>& args, const std::string& tag) {
        pid_t child = fork();
        // The child must not return into the test code, or a second copy of the test would run on.
        // Every path here ends in execv or _exit, and _exit also leaves output buffered by the
        // parent unwritten.
        if (child == 0) {
            std::string out = dir.file(tag + ".out"), err = dir.file(tag + ".err");
            // Codes 9 and 8 tell a failed redirection and a failed execv from the 0, 1 and 2 that
            // the tests expect of the program.
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(9);
            std::vector<std::string> all{MEDORA_CLI_PATH, "--data-dir", data()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            // The pointers lead into the strings of `all`, so they are taken only once it is
            // complete; a later insertion could move the strings. execv needs the closing null
            // pointer.
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(MEDORA_CLI_PATH, argv.data());
            _exit(8);
        }
        return child;
    }
    // Takes the same `tag` as start(). The files are read only after the wait, since before that
    // the child may still be writing them.
    Outcome finish(pid_t child, const std::string& tag) {
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read(tag + ".out"),
                dir.read(tag + ".err")};
    }
    // Each call reuses the tag "cli" and overwrites the output of the last one, which works
    // because it waits for the end before it returns.
    Outcome cli(const std::vector<std::string>& args) { return finish(start(args, "cli"), "cli"); }

    TempDir dir;
};

TEST_F(StorageCli, WritersAtOnceLoseNothing) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    // Two tables, so that a lost write of either shows; each also moves nothing else.
    constexpr int kWriters = 8;
    // Even numbers add patients and odd ones doctors, so 8 writers make 4 of each.
    auto tableOf = [](int i) { return i % 2 == 0 ? "patients" : "doctors"; };
    // All are started before the first is waited for; waiting in the same loop would run them one
    // after another and nothing would compete. Each has its own tag, so their outputs stay apart.
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i)
        children.push_back(start({"new", tableOf(i), "name=Writer " + std::to_string(i)},
                                 "w" + std::to_string(i)));
    std::vector<std::string> done;
    for (int i = 0; i < kWriters; ++i) {
        Outcome r = finish(children[static_cast<size_t>(i)], "w" + std::to_string(i));
        // How many succeed depends on timing, so either end is accepted, but a refusal has to name
        // the lock as its reason.
        if (r.code == 0) {
            EXPECT_EQ(r.out, "Writer " + std::to_string(i) + "\n");
            done.push_back(r.out);
        } else {
            // Refused: only because another command held the folder.
            EXPECT_THAT(r.err, HasSubstr("The data folder is in use by medora-cli (process "));
        }
    }
    std::string listed = cli({"list", "patients"}).out + cli({"list", "doctors"}).out;
    size_t writers = 0;
    // Counts the matches in both lists. `++at` steps past the start of a match, or find would
    // return the same one for ever.
    for (size_t at = 0; (at = listed.find("Writer ", at)) != std::string::npos; ++at) ++writers;
    // Equal counts rule out both a lost record and one stored by a writer that reported a refusal.
    EXPECT_EQ(writers, done.size());
    // The first 8 characters drop the line end: "Writer 3\n" becomes "Writer 3". This holds while
    // the numbers have one digit, so for at most 10 writers.
    for (const std::string& name : done) EXPECT_THAT(listed, HasSubstr(name.substr(0, 8)));
    // Without this, a run in which every writer was refused would pass with 0 equal to 0.
    EXPECT_FALSE(done.empty());
}

TEST_F(StorageCli, RefusalsSayWhyAndChangeNothing) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    const std::string patients = dir.read("data/patients.json.json");
    // Opens the same folder from the test's own process, so the lock is held by a process other
    // than the command's.
    DataFolder folder(realFiles(), "diagnostic-medora", data());
    // The second name ends in the single byte E9, which in UTF-8 opens a sequence of three bytes;
    // with nothing after it the text is invalid.
    struct Case {
        std::vector<std::string> args;
        bool folderHeld;
        const char* err;
    } cases[] = {
        {{"new", "patients", "name=Late"},
         true,
         "The data folder is in use by Medora (process 77). Close it and try again; nothing "
         "was changed.\n"},
        {{"new", "patients", "name=Caf\xe9"},
         false,
         "A text of patients is not valid UTF-8, so nothing was saved. Enter it again as plain "
         "text.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        // Lives for one turn of the loop, so the lock of the first case is gone when the second
        // runs and cannot be the reason for its refusal.
        std::unique_ptr<DataFolderLock> held;
        if (c.folderHeld) held = DataFolderLock::acquire(folder, "Medora (process 77)");
        Outcome r = cli(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.read("data/patients.json.json"), patients);
    }
}

// Typed on the command line, a value is read as the form reads it: the same trim rule over all
// of Unicode's white space, the same number reading.
TEST_F(StorageCli, TypedTextIsStoredAsTheFormStoresIt) {
    // The white space is U+2003 around the name, U+00A0 after the age, U+3000 before the address
    // and U+2028 after it. The name's literal is split because "\x83A" would take the A of Asha as
    // another hex digit.
    Outcome r = cli({"new", "patients",
                     "name=\xE2\x80\x83"
                     "Asha Rao\xE2\x80\x83",
                     "age= 34\xC2\xA0", "address=\xE3\x80\x80MG Road\xE2\x80\xA8"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string patients = dir.read("data/patients.json.json");
    EXPECT_THAT(patients, HasSubstr("\"name\":\"Asha Rao\""));
    // The age is stored as a number, so neither its spaces nor quotes are left.
    EXPECT_THAT(patients, HasSubstr("\"age\":34.0"));
    EXPECT_THAT(patients, HasSubstr("\"address\":\"MG Road\""));
}

TEST_F(StorageCli, CellsEscapeTabsLineBreaksAndBackslashes) {
    ASSERT_EQ(cli({"new", "patients", "name=Tab\there\nNew line \\ back"}).code, 0);
    Outcome list = cli({"list", "patients"});
    ASSERT_EQ(list.code, 0);
    // rfind with position 0 can match only at the start, so the name must be the whole first cell,
    // with the separating tab right after it.
    EXPECT_EQ(list.out.rfind("Tab\\there\\nNew line \\\\ back\t", 0), 0u) << list.out;
    // The folder holds this one patient, so a second line end would be the one from the name, come
    // through unescaped.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1);
    // The record is looked up by its name as stored, with a real tab and line break; only the
    // output is escaped.
    Outcome show = cli({"show", "patients", "Tab\there\nNew line \\ back"});
    EXPECT_THAT(show.out, HasSubstr("Name\tTab\\there\\nNew line \\\\ back\n"));
}

TEST_F(StorageCli, ADamagedFileIsReportedOnStderrAndKeptAsideByAWriter) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    // Cut off inside a string, as a write that stopped halfway would leave it.
    dir.write("data/doctors.json.json", "[{\"id\":\"d\",\"name\":\"Dr. Cut");
    Outcome r = cli({"new", "patients", "name=Late"});
    // The damaged doctors do not stop a command that adds a patient; the trouble shows only on
    // stderr.
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr("/doctors.json.json could not be read (it is not valid JSON). "
                                 "It was kept as "));
    // The file was moved, not copied: nothing is left under its old name.
    EXPECT_FALSE(dir.exists("data/doctors.json.json"));
    EXPECT_THAT(cli({"list", "patients"}).out, HasSubstr("Arjun Mehta"));
}

TEST_F(StorageCli, TheLockHoldsTheFolderWhenItsFileIsRemovedOrReplaced) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    const std::string patients = dir.read("data/patients.json.json");
    DataFolder folder(realFiles(), "diagnostic-medora", data());
    const std::string lockFile = dir.file("data/medora.lock");
    // Both cases take the lock's file from its place while the lock is held; the second also puts
    // a file with other contents there, which a new writer could open and lock instead.
    struct Case {
        const char* name;
        std::function<void()> tamper;
    } cases[] = {
        {"removed", [&] { std::filesystem::remove(lockFile); }},
        {"replaced",
         [&] {
             std::filesystem::remove(lockFile);
             dir.write("data/medora.lock", "nobody");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so the second lock is acquired after the first one's file was
        // removed.
        auto window = DataFolderLock::acquire(folder, "Medora (process 77)");
        c.tamper();
        Outcome r = cli({"new", "patients", "name=Second writer"});
        EXPECT_EQ(r.code, 1);
        // The holder's name is not compared here, as the file in the folder is missing or says
        // "nobody" by then.
        EXPECT_THAT(r.err, HasSubstr("The data folder is in use by "));
        EXPECT_EQ(dir.read("data/patients.json.json"), patients);
    }
    // The last lock ended with the loop. That this write succeeds shows that the refusals came
    // from the lock, and that the replaced file does not block the folder for good.
    EXPECT_EQ(cli({"new", "patients", "name=After"}).code, 0);
}

TEST_F(StorageCli, ReadingCommandsRunBesideTheWindowAndChangeNothing) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    DataFolder folder(realFiles(), "diagnostic-medora", data());
    // Held to the end of the test, so every command below runs while another process owns the
    // folder.
    auto window = DataFolderLock::acquire(folder, "Medora (process 77)");
    // Maps each file name to its contents, so a file added, removed or changed makes two listings
    // differ.
    auto listing = [&] {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(data()))
            out[entry.path().filename().string()] =
                dir.read("data/" + entry.path().filename().string());
        return out;
    };
    const std::vector<std::vector<std::string>> reads = {
        {"list", "patients"},
        {"show", "orders", "LAB-0001"},
        {"dashboard"},
        {"report", "Daily collection"},
        {"export", "orders"},
        {"export", "orders", dir.file("orders.csv")},
        {"backup", dir.file("whole.json")},
        {"message", "LAB-0001"},
    };
    // Taken after the lock, so whatever file the lock keeps in the folder is part of both sides.
    const auto before = listing();
    for (const auto& args : reads) {
        SCOPED_TRACE(args[0]);
        Outcome r = cli(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(listing(), before);
    }
    EXPECT_TRUE(dir.exists("whole.json"));

    // A file that cannot be read is reported and left where it is; a backup without it is
    // no backup.
    dir.write("data/doctors.json.json", "[{\"id\":\"d\",\"name\":\"Dr. Cut");
    // A second reference listing, since the damage itself changed the folder; the reading commands
    // must leave even the damaged file as it is.
    const auto damaged = listing();
    Outcome list = cli({"list", "patients"});
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.err, "The file " + data() +
                            "/doctors.json.json could not be read (it is not valid JSON). It was "
                            "left as it is, and the records of doctors are shown empty.\n");
    // list can go on with an empty table, but a backup without the doctors would lose them when
    // restored, so it fails and leaves no file.
    Outcome backup = cli({"backup", dir.file("partial.json")});
    EXPECT_EQ(backup.code, 1);
    EXPECT_THAT(backup.err, HasSubstr("No backup was written: " + data() +
                                      "/doctors.json.json could not be read.\n"));
    EXPECT_FALSE(dir.exists("partial.json"));
    EXPECT_EQ(listing(), damaged);
}

TEST_F(StorageCli, NothingIsWrittenIntoTheDataFolder) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    const std::string orders = dir.read("data/orders.json.json");
    // The targets are existing tables and new files alike. The path through ".." shows that the
    // place it leads to counts, not how it is spelled.
    const std::vector<std::vector<std::string>> writes = {
        {"export", "orders", data() + "/orders.json.json"},
        {"backup", data() + "/orders.json.json"},
        {"backup", data() + "/../data/new-backup.json"},
        {"report", "Daily collection", "--csv", data() + "/daily.csv"},
    };
    for (const auto& args : writes) {
        SCOPED_TRACE(args.back());
        Outcome r = cli(args);
        EXPECT_EQ(r.code, 1);
        // The message repeats the path as typed, ".." included.
        EXPECT_EQ(r.err, args.back() +
                             " is inside the data folder. Choose a place outside it; nothing was "
                             "written.\n");
        EXPECT_EQ(dir.read("data/orders.json.json"), orders);
    }
    EXPECT_FALSE(dir.exists("data/new-backup.json"));
    EXPECT_FALSE(dir.exists("data/daily.csv"));
    // The same export to a place beside the data folder works, so it is the place that was
    // refused.
    EXPECT_EQ(cli({"export", "orders", dir.file("orders.csv")}).code, 0);
}

TEST_F(StorageCli, GenerateRefusesACountTheFilesCannotHoldBeforeBuildingIt) {
    // The sample is not loaded here, so an orders file could come only from this command.
    Outcome r = cli({"generate", "--orders", "10000000"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("10000000 orders make the "));
    EXPECT_THAT(r.err, HasSubstr("use fewer orders."));
    EXPECT_FALSE(dir.exists("data/orders.json.json"));
}

TEST_F(StorageCli, ABackupWithAByteOrderMarkRestores) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    ASSERT_EQ(cli({"backup", dir.file("b.json")}).code, 0);
    // The three bytes EF BB BF are the UTF-8 byte order mark, which some editors put before a
    // text; the backup after it is unchanged.
    dir.write("bom.json", "\xEF\xBB\xBF" + dir.read("b.json"));
    ASSERT_EQ(cli({"new", "patients", "name=After backup"}).code, 0);
    Outcome r = cli({"restore", dir.file("bom.json")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out,
                ::testing::StartsWith("Backup restored. Your records from before are kept in "));
    // The success message alone could be wrong; that the patient added after the backup is gone
    // shows that the marked file was really read.
    EXPECT_THAT(cli({"list", "patients"}).out, ::testing::Not(HasSubstr("After backup")));
}

}  // namespace
}  // namespace medora::testing
