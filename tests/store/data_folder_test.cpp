/*
 * Checks how DataFolder turns a short name into a file on disk, how it reads the file back, and
 * which names and sizes it refuses. The tests work on a temporary directory with the real file
 * system, so what one of them writes can be read both through the folder and directly. Refusal
 * differs by direction: writing throws, while reading answers with nullopt.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/errors.h"
#include "base/json.h"
#include "store/data_folder.h"
#include "test_support.h"

namespace medora {
namespace {

TEST(DataFolder, DoublesTheExtensionAndWritesCompactJson) {
    testing::TempDir dir;
    DataFolder folder(testing::realFiles(), "diagnostic-medora", dir.path());
    // The folder adds its own ".json" to the name it is given, so "orders.json" lands in
    // "orders.json.json"; readDataFile takes the same short name.
    folder.writeDataText(
        "orders.json", writeJson(Value(ValueList{Value(ValueMap{{"id", "a"}, {"paid", 900.0}})})));
    EXPECT_EQ(dir.read("orders.json.json"), "[{\"id\":\"a\",\"paid\":900.0}]");
    EXPECT_FALSE(dir.exists("orders.json.json.tmp"));
    EXPECT_EQ(folder.readDataFile("orders.json"), "[{\"id\":\"a\",\"paid\":900.0}]");
    EXPECT_EQ(folder.readDataFile("missing.json"), std::nullopt);
}

TEST(DataFolder, EightMebibyteLimitBothWays) {
    testing::TempDir dir;
    DataFolder folder(testing::realFiles(), "diagnostic-medora", dir.path());
    const size_t limit = DataFolder::kMaxFileBytes;
    std::string text(limit - 2, 'x');  // plus two quotes: exactly the limit
    folder.writeDataText("big.json", writeJson(Value(text)));
    auto back = folder.readDataFile("big.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), limit);
    EXPECT_EQ(readJson(*back)->asText(), text);

    try {
        folder.writeDataText("big.json", writeJson(Value(text + "y")));
        FAIL() << "one byte over the limit was written";
    } catch (const WriteError& e) {
        EXPECT_STREQ(e.what(), "document too large");
    }
    EXPECT_EQ(folder.readDataFile("big.json")->size(), limit);  // old file intact

    // Placed past writeDataText, since that would refuse it: limit - 2 letters, the "y" and two
    // quotes make limit + 1 bytes.
    dir.write("placed.json.json", "\"" + text + "y\"");
    EXPECT_EQ(folder.readDataFile("placed.json"), std::nullopt);
}

TEST(DataFolder, UnreadableFilesReadAsNothing) {
    testing::TempDir dir;
    DataFolder folder(testing::realFiles(), "diagnostic-medora", dir.path());
    dir.write("latin.json.json", "\"caf\xe9\"");
    dir.write("empty.json.json", "");
    // A lone 0xE9 byte is not UTF-8, so the file reads as nothing. An empty file does exist and
    // gives an empty string, which callers must keep apart from nullopt.
    EXPECT_EQ(folder.readDataFile("latin.json"), std::nullopt);
    EXPECT_EQ(folder.readDataFile("empty.json"), "");
    EXPECT_EQ(folder.readDataFile("../escape.json"), std::nullopt);
    EXPECT_EQ(folder.readDataFile("Orders.json"), std::nullopt);
}

TEST(DataFolder, FileNameRule) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {{"orders.json", true},
                 {"a", true},
                 {"Orders.json", false},
                 {".hidden", false},
                 {"a..b", false},
                 {"a/b", false},
                 {"", false},
                 {std::string(64, 'a'), true},
                 {std::string(65, 'a'), false},
                 {std::string(60, 'a') + ".json", false},
                 {"x_y-z.1", true},
                 {"-x", false}};
    // The length bound counts the extension: 60 letters and ".json" are 65 characters, one too
    // many, while 64 pass.
    for (const auto& c : cases) {
        EXPECT_EQ(isValidFileName(c.name), c.ok) << c.name;
        if (!c.ok) {
            try {
                checkFileName(c.name);
                ADD_FAILURE() << c.name;
            } catch (const InvalidArgument& e) {
                EXPECT_EQ(e.argument(), "name");
            }
        }
    }
    EXPECT_THROW(DataFolder(testing::realFiles(), "Bad Id"), InvalidArgument);
}

TEST(DataFolder, FolderRule) {
    testing::TempDir dir;
    testing::setEnvironment("MEDORA_DATA_DIR", dir.path() + "/from-env");
    DataFolder fromEnv(testing::realFiles(), "diagnostic-medora");
    EXPECT_EQ(fromEnv.folderPath(), dir.path() + "/from-env");
    DataFolder explicitWins(testing::realFiles(), "diagnostic-medora", dir.path() + "/explicit");
    EXPECT_EQ(explicitWins.folderPath(), dir.path() + "/explicit");
    // The environment belongs to the whole process, so the variable must not stay set for tests
    // that run later.
    testing::setEnvironment("MEDORA_DATA_DIR", std::nullopt);
    // The per-user folder of each system: tests/platform/native_platform_test.cpp.
}

}  // namespace
}  // namespace medora
