// medora-cli settings: prints what the settings screen shows, and `settings set` stores with the
// screen's checks, all assignments or none. restore keeps a restore point and says where.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_run.h"
#include "test_support.h"

namespace medora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each command reads the "data" folder under `dir`, so what one call stores the next one finds,
// and no test sees another's folder.
class SettingsCli : public ::testing::Test {
protected:
    CliRun cli(const std::vector<std::string>& args) { return runCli(dir.file("data"), args); }
    TempDir dir;
};

TEST_F(SettingsCli, SetStoresWhatTheScreenWouldAndPrintsItBack) {
    // Nothing is stored yet, so these are the defaults: currency Rs, 0 decimals and the rest
    // empty.
    EXPECT_EQ(cli({"settings"}).out,
              "business\t\naddress\t\nphone\t\ncurrency\tRs\nfooter\t\ndecimals\t0\n");
    // The spaces around City Lab have to go: the name is printed and stored trimmed, while the
    // space inside it stays.
    CliRun set = cli({"settings", "set", "business=  City Lab ", "currency=KSh", "decimals=2",
                      "footer=Thank you."});
    EXPECT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(set.out, "Saved.\n");
    EXPECT_EQ(cli({"settings"}).out,
              "business\tCity Lab\naddress\t\nphone\t\ncurrency\tKSh\nfooter\tThank you.\n"
              "decimals\t2\n");
    // The exact text of the file: address and phone are empty and have no key, and decimals is a
    // number, not a string.
    EXPECT_EQ(dir.read("data/settings.json.json"),
              "{\"business\":\"City Lab\",\"currency\":\"KSh\",\"decimals\":2,"
              "\"footer\":\"Thank you.\"}");
    // Money follows at once.
    ASSERT_EQ(cli({"sample"}).code, 0);
    // The amount carries both settings stored above, KSh as the currency and two decimals.
    EXPECT_THAT(cli({"report", "Unpaid bills"}).out, HasSubstr("KSh 2,250.00"));
}

TEST_F(SettingsCli, OneRefusedAssignmentStoresNone) {
    ASSERT_EQ(cli({"settings", "set", "business=City Lab"}).code, 0);
    // One setting is stored first, so the file exists and a refused command has something to
    // spoil.
    const std::string before = dir.read("data/settings.json.json");
    // Where a case pairs a good assignment with a bad one, the good one comes first: storing each
    // as it is read would leave business=New behind. Code 1 is a refused value, code 2 a command
    // line that cannot be understood.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"settings", "set", "business=New", "decimals=3"}, 1, "Decimals must be 0 or 2.\n"},
        {{"settings", "set", "phone=1", "address=a\nb"},
         1,
         "\"Address\" must be one line of text.\n"},
        {{"settings", "set", "business=New", "colour=red"},
         2,
         "medora-cli settings: unknown setting \"colour\"; the settings are business, address, "
         "phone, currency, footer, decimals\n"},
        {{"settings", "set", "business"}, 2, "medora-cli settings: expected key=value"},
        {{"settings", "set"}, 2, "medora-cli settings: expects KEY=VALUE ..."},
        {{"settings", "show"}, 2, "medora-cli settings: expects nothing or set KEY=VALUE ..."},
    };
    for (const Case& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        // Only the start is compared, as the usage errors without a line end here may go on after
        // it.
        EXPECT_THAT(r.err, StartsWith(c.err));
        EXPECT_EQ(dir.read("data/settings.json.json"), before);
    }
    // Refusals speak the chosen language.
    EXPECT_EQ(cli({"--lang", "de", "settings", "set", "decimals=5"}).err,
              "Dezimalstellen müssen 0 oder 2 sein.\n");
}

TEST_F(SettingsCli, RestoreSaysWhereTheRecordsFromBeforeAreKept) {
    ASSERT_EQ(cli({"sample"}).code, 0);
    ASSERT_EQ(cli({"backup", dir.file("b.json")}).code, 0);
    // Added after the backup, so this patient tells the two states apart: absent once b.json is
    // restored, present again from the restore point.
    ASSERT_EQ(cli({"new", "patients", "name=After backup"}).code, 0);
    CliRun r = cli({"restore", dir.file("b.json")});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string prefix = "Backup restored. Your records from before are kept in " +
                               dir.file("data") +
                               "/restore-points/diagnostic-medora-before-restore-";
    ASSERT_THAT(r.out, StartsWith(prefix));
    // The sentence holds the path, so the text is cut from where the data folder's path begins.
    const std::string kept = r.out.substr(r.out.find(dir.file("data")));
    const std::string keptPath = kept.substr(0, kept.size() - 2);  // without ".\n"
    EXPECT_THAT(cli({"list", "patients"}).out, ::testing::Not(HasSubstr("After backup")));
    // The restore point is itself a backup that restore accepts, which makes the first restore
    // reversible.
    ASSERT_EQ(cli({"restore", keptPath}).code, 0);
    EXPECT_THAT(cli({"list", "patients"}).out, HasSubstr("After backup"));
}

}  // namespace
}  // namespace medora::testing
