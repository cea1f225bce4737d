// From a chosen file to stored records: header names, reading rules per field type, skipped
// rows, numbering, the outcome message, and that a refused file changes nothing.

#include <gtest/gtest.h>

#include "refusal.h"

#include <cmath>

#include "app/app_controller.h"
#include "base/errors.h"
#include "l10n/translate.h"
#include "store/data_folder.h"
#include "store/json_folder_backend.h"
#include "store/record_store.h"
#include "store/storage_texts.h"
#include "support/faulty_file_system.h"
#include "support/test_support.h"
#include "transfer/csv_reader.h"
#include "transfer/import_error.h"
#include "transfer/import_rows.h"
#include "transfer/import_sheet.h"
#include "zip_builder.h"

namespace medora {
namespace {

using testing::ManualScheduler;
using testing::MemoryDialogs;
using testing::TempDir;

using testing::refusal;

// Labels shrink to lower-case ASCII letters and digits, so the ñ of Año drops out instead of
// turning into n.
TEST(ImportHeaders, NormaliseNumberAndDeduplicate) {
    EXPECT_EQ(normaliseHeader("  Patient No. "), "patientno");
    EXPECT_EQ(normaliseHeader("Año de nacimiento"), "aodenacimiento");
    // Blank names take their position, so the second and third columns become column2 and column3.
    // Repeats get _2 and _3. The words prototype and constructor are replaced by column_7 and
    // column_8, again by position. The final "Column 3" shrinks to column3, which the third column
    // already holds, so it ends as column3_2.
    EXPECT_EQ(headerNames({"Patient   Name", "", "%%", "Name", "name", " NAME ", "prototype",
                           "Constructor", "__proto__", "Column 3"}),
              (std::vector<std::string>{"patientname", "column2", "column3", "name", "name_2",
                                        "name_3", "column_7", "column_8", "proto", "column3_2"}));
}

TEST(ReadImportFile, RefusesWhatCannotBeImported) {
    EXPECT_EQ(refusal([] { readImportFile("", "a.csv"); }), "The file is empty.");
    EXPECT_EQ(refusal([] { readImportFile(std::string(kMaxImportFileBytes + 1, 'a'), "a.csv"); }),
              "The file is larger than 15 MB.");
    EXPECT_EQ(refusal([] { readImportFile("Name,Phone\n", "a.csv"); }),
              "The file needs a header row and at least one data row.");
    // Rows holding nothing but commas and spaces count as blank, which leaves the header alone.
    EXPECT_EQ(refusal([] { readImportFile("Name,Phone\n,,\n  ,\n", "a.csv"); }),
              "The file needs a header row and at least one data row.");
    // The tail adds three bytes, so this file is one byte short of the limit and still has a
    // header and one data row.
    EXPECT_NO_THROW(readImportFile(std::string(kMaxImportFileBytes - 4, 'a') + "\nb\n", "a.csv"));
}

TEST(ReadImportFile, TrimsCellsAndMapsThemToHeaders) {
    // The cell "extra" lies beyond the last header and adds no column, while the short row for
    // Ravi reads as blank where its phone would be.
    ImportSheet sheet = readImportFile(" Name , Phone \n  Asha  ,\t0300 ,extra\nRavi\n", "p.txt");
    EXPECT_EQ(sheet.headers, (std::vector<std::string>{"name", "phone"}));
    ASSERT_EQ(sheet.rowCount(), 2u);
    EXPECT_EQ(sheet.value(0, "name"), "Asha");
    EXPECT_EQ(sheet.value(0, "phone"), "0300");
    EXPECT_EQ(sheet.value(1, "phone"), "");
    // Asking for a header that the file lacks gives an empty text, not an exception.
    EXPECT_EQ(sheet.value(1, "nosuch"), "");
}

// Every test gets its own app over a temporary folder. Rows go in through import, the path under
// test, while put and setCounter prepare the store without any file being read.
class Import : public ::testing::Test {
protected:
    Import() {
        app = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path());
        app->loadAll();
    }
    const TableDef& table(const char* key) { return app->definition().tableByKey(key); }
    // Parsing and storing both happen here, so an exception from either step reaches the test
    // unchanged.
    ImportResult import(const char* key, const std::string& csv) {
        return importRows(*app, table(key), readImportFile(csv, "import.csv"));
    }
    // Returns the record so that a test can compare its generated id with what a reference field
    // was given.
    RecordPtr put(const std::string& key, ValueMap values) {
        auto r = app->newRecord(table(key.c_str()), values);
        app->putRecords({r});
        return r;
    }
    // The counter holds the last number drawn: setting 7 makes the next order ORD-0008.
    void setCounter(const char* table, int64_t value) {
        app->change([&](RecordStore& s) { s.setCounter(table, value); });
    }
    // The index follows recordsOf, which the tests expect to be in the row order of the file.
    const Value& valueOf(const std::string& key, size_t index, const char* field) {
        return app->store().recordsOf(key)[index]->values.get(field);
    }

    // Order matters in these members: the scheduler is built from the clock, and the app, declared
    // last, is destroyed before the folder, clock and scheduler it was made with.
    TempDir dir;
    ManualClock clock;  // 7 March 2025
    ManualScheduler scheduler{clock};
    std::unique_ptr<AppController> app;
};

TEST_F(Import, ReadsEachCellByItsFieldType) {
    // Headings match a field's label or key in any letter case. "Unknown" matches no field, so its
    // cells are dropped.
    ImportResult result =
        import("people",
               "Name,Year of birth,AGE,count,Share,VIP,Since,Kind,Unknown\n"
               "Asha,\"(1,250.00)\",Rs 1200,\"12,5\",abc,Y,03/04/2024,Whatever,x\n"
               "Ravi,,,,1.234,yes,03/14/2024,,\n"
               "Mira,,,,,TRUE,31/04/2024,,\n"
               "Noor,,,,,No,\"March 5th, 2024\",,\n"
               "Zed,,,,,0,05-Mar-2024,,\n");
    EXPECT_EQ(result.count, 5u);
    EXPECT_TRUE(result.messages.empty());
    // Parentheses mean a negative amount, and the comma here groups thousands: (1,250.00) gives
    // -1250.
    EXPECT_EQ(valueOf("people", 0, "born"), Value(-1250.0));
    EXPECT_EQ(valueOf("people", 0, "age"), Value(1200.0));
    // With a single digit after it, the comma is read as a decimal mark, so "12,5" is 12.5 and not
    // 125.
    EXPECT_EQ(valueOf("people", 0, "count"), Value(12.5));
    // Text without a number becomes 0 in this field, whereas the blank born cell below stays null.
    EXPECT_EQ(valueOf("people", 0, "share"), Value(0));
    EXPECT_EQ(valueOf("people", 1, "share"), Value(1.234));
    EXPECT_TRUE(valueOf("people", 1, "born").isNull());
    EXPECT_EQ(valueOf("people", 0, "kind"), Value("Whatever"));
    // A blank kind falls back to Walk-in, while a given text is stored as typed.
    EXPECT_EQ(valueOf("people", 1, "kind"), Value("Walk-in"));
    EXPECT_FALSE(app->store().recordsOf("people")[0]->values.contains("unknown"));

    const char* vip[] = {"true", "true", "true", "false", "false"};
    // Slashed dates are read day first, so 03/04/2024 is 3 April. 03/14/2024 has no month 14 and
    // is read month first. 31/04/2024 fits neither order, and 05-Mar-2024 is not a recognised
    // form, so both fall back to the clock's date, 2025-03-07.
    const char* since[] = {"2024-04-03", "2024-03-14", "2025-03-07", "2024-03-05", "2025-03-07"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(valueOf("people", i, "vip").toText(), vip[i]) << i;
        EXPECT_EQ(valueOf("people", i, "since"), Value(since[i])) << i;
    }
}

// The size check before the save counts the bytes the file will take instead of encoding it:
// an import that fills the file to the limit exactly is stored, a byte less refuses it whole.
TEST_F(Import, TheFileSizeLimitHoldsToTheByte) {
    // Quotes and a backslash need escaping in JSON, and the Turkish and Arabic letters take
    // several bytes each, so a count of characters would miss the real file size.
    const std::string csv =
        "Name,Age (years),Share,VIP\n"
        "\"Ayşe \"\"Çelik\"\"\",34,12.5,yes\n"
        "Ravi\\Kumar,,0.1,no\n"
        "سارة الحربي,101,,\n";
    const std::string full = translate(storage_texts::kTableFull, {{"what", "people"}});
    // Each folder sees the same steps, so both draw the same ids.
    auto attempt = [&](AppController& into, size_t limit) {
        // The limit belongs to one backend, so the probe and the fixture's app can have different
        // ones. The reference cast throws if the app uses another kind of backend.
        dynamic_cast<JsonFolderBackend&>(into.backend()).setMaxFileBytes(limit);
        try {
            importRows(into, into.definition().tableByKey("people"),
                       readImportFile(csv, "people.csv"));
        } catch (const UserError& e) {
            return std::string(e.what());
        }
        return std::string("(stored)");
    };
    TempDir probeDir;
    auto probe = testing::makeApp(testing::testDefinition(), clock, scheduler, probeDir.path());
    probe->loadAll();
    // This refused try mirrors the one at bytes - 1 below. Without it the two folders would have
    // gone through different steps, and the comparison of their files at the end could fail on the
    // ids.
    ASSERT_EQ(attempt(*probe, 1), full);
    ASSERT_EQ(attempt(*probe, DataFolder::kMaxFileBytes), "(stored)");
    // The length of a file stored under the normal limit becomes the exact limit for the second
    // folder.
    const size_t bytes = probeDir.read("people.json.json").size();

    EXPECT_EQ(attempt(*app, bytes - 1), full);
    EXPECT_EQ(app->store().countOf("people"), 0u);
    EXPECT_FALSE(dir.exists("people.json.json"));
    EXPECT_EQ(attempt(*app, bytes), "(stored)");
    EXPECT_EQ(app->store().countOf("people"), 3u);
    EXPECT_EQ(dir.read("people.json.json"), probeDir.read("people.json.json"));
}

TEST_F(Import, MatchesRefsByTitleAndNumbersStoredRowsOnly) {
    // Two people share this name apart from letter case; the import is expected to pick the first
    // one.
    auto asha = put("people", {{"name", Value("Asha Khan")}});
    put("people", {{"name", Value("asha khan")}});
    auto ravi = put("people", {{"name", Value("Ravi")}});
    setCounter("orders", 7);

    // Row one matches asha, and " ravi " matches once trimmed. "Nobody" finds no person and the
    // third row names none, so both lack the required person and are skipped.
    ImportResult result =
        import("orders", "Person,Status\nASHA khan,Closed\nNobody,Open\n,Open\n ravi ,\n");
    EXPECT_EQ(result.count, 2u);
    // Two rows were skipped, yet the message appears once.
    EXPECT_EQ(result.messages,
              (std::vector<std::string>{"Skipped a row with a missing required value."}));
    auto orders = app->store().recordsOf("orders");
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0]->values.get("person"), Value(asha->id));
    // Numbering goes on from 7, and the skipped rows between the two stored ones leave no gap:
    // 0008, then 0009.
    EXPECT_EQ(orders[0]->values.get("number"), Value("ORD-0008"));
    EXPECT_EQ(orders[1]->values.get("person"), Value(ravi->id));
    EXPECT_EQ(orders[1]->values.get("number"), Value("ORD-0009"));
    EXPECT_EQ(orders[1]->values.get("status"), Value("Open"));
    EXPECT_EQ(app->store().counter("orders"), 9);

    EXPECT_EQ(importOutcomeMessage(table("orders"), result),
              "Imported 2 orders. Skipped a row with a missing required value.");
    // Saved: the files hold what the store holds.
    EXPECT_NE(dir.read("orders.json.json").find("ORD-0009"), std::string::npos);
}

TEST_F(Import, NumbersCarryPastFourDigits) {
    put("people", {{"name", Value("Ravi")}});
    // Four digits are a minimum width and not a wrap: after 9998 come 9999, 10000 and 10001.
    setCounter("orders", 9998);
    EXPECT_EQ(import("orders", "Person\nRavi\nRavi\nRavi\n").count, 3u);
    auto orders = app->store().recordsOf("orders");
    ASSERT_EQ(orders.size(), 3u);
    const char* expected[] = {"ORD-9999", "ORD-10000", "ORD-10001"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(orders[i]->values.get("number"), Value(expected[i])) << i;
    EXPECT_EQ(app->store().counter("orders"), 10001);
}

TEST_F(Import, MatchesColumnsByLabelOrKeyFirstInFileOrder) {
    // Both Name, the key, and TEST NAME, the label, fit the same field. The leftmost column wins,
    // giving "by key", and likewise the first Price of 10 beats the later 20.
    ImportResult result = import("tests", "Price,Name,TEST NAME,price\n10,by key,by label,20\n");
    EXPECT_EQ(result.count, 1u);
    EXPECT_EQ(valueOf("tests", 0, "name"), Value("by key"));
    EXPECT_EQ(valueOf("tests", 0, "price"), Value(10.0));
    EXPECT_EQ(importOutcomeMessage(table("tests"), result), "Imported 1 tests.");
}

TEST_F(Import, ARefusedFileChangesNothing) {
    put("people", {{"name", Value("Asha")}});
    setCounter("orders", 3);
    // The orders file holds only the last number drawn for it.
    std::string before = dir.read("people.json.json") + dir.read("counters.json.json") +
                         dir.read("orders.json.json");
    // The listener is added after the setup above, so it counts changes made by the refused
    // imports alone.
    size_t notified = 0;
    app->addListener([&](const ChangeSet&) { ++notified; });

    // Every row names an existing person, so the row count, one above the limit, is the reason
    // left for refusing this file.
    std::string csv = "Person\n";
    for (size_t i = 0; i < kMaxImportRows + 1; ++i) csv += "Asha\n";
    MemoryDialogs dialogs;
    // The other three files are a workbook whose XML is cut off, a name ending in .xls, and a
    // header without data rows.
    const std::pair<std::string, std::string> files[] = {
        {"orders.csv", csv},
        {"orders.xlsx", testing::buildWorkbook({.sheet = "<worksheet><sheetData><row>"})},
        {"orders.xls", "Person\nAsha\n"},
        {"orders.csv", "Person\n"},
    };
    for (const auto& [name, bytes] : files) {
        dialogs.nextOpenName = name;
        dialogs.nextOpenBytes = bytes;
        EXPECT_THROW(importFromFile(*app, table("orders"), dialogs), ImportError) << name;
    }
    EXPECT_TRUE(app->store().recordsOf("orders").empty());
    EXPECT_EQ(app->store().counter("orders"), 3);
    EXPECT_EQ(notified, 0u);
    EXPECT_EQ(dir.read("people.json.json") + dir.read("counters.json.json") +
                  dir.read("orders.json.json"),
              before);
}

TEST_F(Import, PicksAFileThroughTheDialogs) {
    // With no file name set, the dialogs act as if the user had cancelled, which gives an empty
    // result instead of an error.
    MemoryDialogs dialogs;
    EXPECT_FALSE(importFromFile(*app, table("people"), dialogs).has_value());  // cancelled

    dialogs.nextOpenName = "big.csv";
    dialogs.nextOpenBytes = "Name\nAsha\n";
    // The reported size is over the limit while the bytes are few, so the refusal must come from
    // the reported size. Once it is reset, the same bytes import.
    dialogs.nextOpenSize = kMaxImportFileBytes + 1;
    EXPECT_EQ(refusal([&] { importFromFile(*app, table("people"), dialogs); }),
              "The file is larger than 15 MB.");

    dialogs.nextOpenSize.reset();
    auto result = importFromFile(*app, table("people"), dialogs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(importOutcomeMessage(table("people"), *result), "Imported 1 people.");
}

TEST_F(Import, AnImportTooLargeForItsTableIsRefusedAndChangesNothing) {
    std::vector<SaveFailure> failures;
    // Stays empty at the end: a file that would be too large is refused by an exception before
    // saving, not reported as a failed save.
    app->addSaveFailureListener([&](const SaveFailure& f) { failures.push_back(f); });
    // A table just under the file limit, and an import of about 1 MB that would take it past.
    const std::string stored(1000, 's');
    app->change([&](RecordStore& working) {
        RecordBatch batch = working.startBatch("tests", 0);
        // 32,000 names of 1,000 letters make 32,000,000 bytes before any field names or ids are
        // counted.
        for (int i = 0; i < 32000; ++i) {
            batch.make(1).values.set("name", Value(stored));
            batch.keepNew();
        }
        working.insertBatch(std::move(batch));
    });
    const std::string before = dir.read("tests.json.json");
    // Confirms the setup: above 31 MiB, less than 1 MiB of the 33,554,432 bytes is left for the
    // import.
    ASSERT_GT(before.size(), 31u << 20);
    std::string csv = "Test name,Price\n";
    std::string longName(1000, 'n');
    for (int i = 0; i < 1000; ++i) csv += longName + std::to_string(i) + ",5\n";
    try {
        import("tests", csv);
        ADD_FAILURE() << "the import was accepted";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(),
                     "The tests file would be larger than 33,554,432 bytes, so nothing was saved.");
    }
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(app->store().countOf("tests"), 32000u);
    EXPECT_EQ(dir.read("tests.json.json"), before);
}

TEST_F(Import, ASaveThatFailsIsReportedAndTheRecordsStayInMemory) {
    testing::FaultyFileSystem files;
    // Matching at position 0 makes each step that starts with "write " fail, while the others
    // still run.
    files.failIf = [](const std::string& step) { return step.rfind("write ", 0) == 0; };
    // A second app on the same folder, using the faulty file system, which is declared earlier and
    // so outlives it.
    auto faulty = testing::makeApp(testing::testDefinition(), clock, scheduler, dir.path(), files);
    faulty->loadAll();
    std::vector<SaveFailure> failures;
    faulty->addSaveFailureListener([&](const SaveFailure& f) { failures.push_back(f); });
    ImportResult result = importRows(*faulty, faulty->definition().tableByKey("tests"),
                                     readImportFile("Test name,Price\nA,5\nB,6\n", "a.csv"));
    EXPECT_EQ(result.count, 2u);
    // A failed write does not throw, unlike a refusal: the rows count as imported and saved tells
    // the caller they are not on disk.
    EXPECT_FALSE(result.saved);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].names, (std::vector<std::string>{"tests"}));
    EXPECT_EQ(faulty->store().countOf("tests"), 2u);
    EXPECT_FALSE(dir.exists("tests.json.json"));
}

}  // namespace
}  // namespace medora
