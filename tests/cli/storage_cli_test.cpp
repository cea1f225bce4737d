// medora-cli and the data folder: one writer at a time, damaged files reported, output that a
// stored text cannot forge, texts that are not UTF-8 refused.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "store/data_folder.h"
#include "store/data_folder_lock.h"
#include "test_support.h"

namespace medora::testing {
namespace {

using ::testing::HasSubstr;

struct Outcome {
    int code;
    std::string out, err;
};

class StorageCli : public ::testing::Test {
protected:
    std::string data() const { return dir.file("data"); }

    // Starts medora-cli without waiting; its output goes to files named after `tag`.
    pid_t start(const std::vector<std::string>& args, const std::string& tag) {
        pid_t child = fork();
        if (child == 0) {
            std::string out = dir.file(tag + ".out"), err = dir.file(tag + ".err");
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(9);
            std::vector<std::string> all{MEDORA_CLI_PATH, "--data-dir", data()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(MEDORA_CLI_PATH, argv.data());
            _exit(8);
        }
        return child;
    }
    Outcome finish(pid_t child, const std::string& tag) {
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read(tag + ".out"),
                dir.read(tag + ".err")};
    }
    Outcome cli(const std::vector<std::string>& args) { return finish(start(args, "cli"), "cli"); }

    TempDir dir;
};

TEST_F(StorageCli, WritersAtOnceLoseNothing) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    // Two tables, so that a lost write of either shows; each also moves nothing else.
    constexpr int kWriters = 8;
    auto tableOf = [](int i) { return i % 2 == 0 ? "patients" : "doctors"; };
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i)
        children.push_back(start({"new", tableOf(i), "name=Writer " + std::to_string(i)},
                                 "w" + std::to_string(i)));
    std::vector<std::string> done;
    for (int i = 0; i < kWriters; ++i) {
        Outcome r = finish(children[static_cast<size_t>(i)], "w" + std::to_string(i));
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
    for (size_t at = 0; (at = listed.find("Writer ", at)) != std::string::npos; ++at) ++writers;
    EXPECT_EQ(writers, done.size());
    for (const std::string& name : done) EXPECT_THAT(listed, HasSubstr(name.substr(0, 8)));
    EXPECT_FALSE(done.empty());
}

TEST_F(StorageCli, RefusalsSayWhyAndChangeNothing) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    const std::string patients = dir.read("data/patients.json.json");
    DataFolder folder(realFiles(), "diagnostic-medora", data());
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
        std::unique_ptr<DataFolderLock> held;
        if (c.folderHeld) held = DataFolderLock::acquire(folder, "Medora (process 77)");
        Outcome r = cli(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(dir.read("data/patients.json.json"), patients);
    }
}

TEST_F(StorageCli, CellsEscapeTabsLineBreaksAndBackslashes) {
    ASSERT_EQ(cli({"new", "patients", "name=Tab\there\nNew line \\ back"}).code, 0);
    Outcome list = cli({"list", "patients"});
    ASSERT_EQ(list.code, 0);
    EXPECT_EQ(list.out.rfind("Tab\\there\\nNew line \\\\ back\t", 0), 0u) << list.out;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1);
    Outcome show = cli({"show", "patients", "Tab\there\nNew line \\ back"});
    EXPECT_THAT(show.out, HasSubstr("Name\tTab\\there\\nNew line \\\\ back\n"));
}

TEST_F(StorageCli, ADamagedFileIsReportedOnStderrAndKeptAside) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    dir.write("data/doctors.json.json", "[{\"id\":\"d\",\"name\":\"Dr. Cut");
    Outcome r = cli({"list", "patients"});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr("/doctors.json.json could not be read (it is not valid JSON). "
                                 "It was kept as "));
    EXPECT_THAT(r.out, HasSubstr("Arjun Mehta"));
    EXPECT_FALSE(dir.exists("data/doctors.json.json"));
}

TEST_F(StorageCli, ABackupWithAByteOrderMarkRestores) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    ASSERT_EQ(cli({"backup", dir.file("b.json")}).code, 0);
    dir.write("bom.json", "\xEF\xBB\xBF" + dir.read("b.json"));
    ASSERT_EQ(cli({"new", "patients", "name=After backup"}).code, 0);
    Outcome r = cli({"restore", dir.file("bom.json")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out,
                ::testing::StartsWith("Backup restored. Your records from before are kept in "));
    EXPECT_THAT(cli({"list", "patients"}).out, ::testing::Not(HasSubstr("After backup")));
}

}  // namespace
}  // namespace medora::testing
