// The translation files against the texts the program shows: every file translates every
// text, holds no text that nothing uses, and keeps each text's placeholders.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_controller.h"
#include "base/errors.h"
#include "base/json.h"
#include "l10n/language.h"
#include "lab/lab_definition.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "source_texts.h"
#include "support/test_support.h"

namespace medora {
namespace {

using testing::placeholdersOf;
using testing::textsAtCallSites;

const std::filesystem::path kRoot = std::filesystem::path(MEDORA_SOURCE_ASSETS).parent_path();

// Answers every values dialog with "cancel" and keeps its title, save label and the labels of
// fields that are not built from records (a field keyed by a record id is one per record).
class RecordingDialogs : public ValuesDialog {
public:
    // Both references are kept, not copied: the dialog writes straight into the caller's set, and
    // the store must outlive it.
    RecordingDialogs(std::set<std::string>& texts, const RecordStore& store)
        : texts_(texts), store_(store) {}
    std::optional<ValueMap> showValuesDialog(const std::string& title,
                                             const std::vector<FieldDef>& fields,
                                             const std::string& saveLabel,
                                             const ValueMap&) override {
        texts_.insert(title);
        texts_.insert(saveLabel);
        for (const FieldDef& field : fields) {
            // A field whose key is a record id in any table was made from that record, so its
            // label is data rather than a program text. Every table is asked because the field
            // does not say which one it came from.
            bool fromRecord = false;
            for (const std::string& table : store_.tableKeys())
                fromRecord = fromRecord || store_.getRecord(table, field.key) != nullptr;
            if (fromRecord) continue;
            texts_.insert(field.label);
            if (field.hint) texts_.insert(*field.hint);
            texts_.insert(field.options.begin(), field.options.end());
        }
        return std::nullopt;
    }

private:
    std::set<std::string>& texts_;
    const RecordStore& store_;
};

// Every text a definition shows: what it declares, and what only running it reveals (badge
// labels, report headings and totals, action dialogs and refusals), over its sample data and
// over a fresh record of each table.
std::set<std::string> definitionTexts(const AppDefinition& definition) {
    std::set<std::string> texts{definition.description};
    for (const TableDef& table : definition.tables) {
        texts.insert({table.pluralLabel, table.singularLabel});
        for (const FieldDef& field : table.fields) {
            texts.insert(field.label);
            if (field.hint) texts.insert(*field.hint);
            texts.insert(field.options.begin(), field.options.end());
        }
        for (const RecordStat& stat : table.stats) texts.insert(stat.label);
        for (const RecordAction& action : table.actions) texts.insert(action.label);
        for (const DocumentDef& document : table.documents) texts.insert(document.label);
    }
    for (const DashboardTile& tile : definition.tiles) texts.insert(tile.title);
    for (const DashboardList& list : definition.lists) texts.insert({list.title, list.emptyText});
    for (const ReportDef& report : definition.reports)
        texts.insert({report.title, report.description});

    // Declared before the app, as are the clock and scheduler: locals are destroyed in reverse
    // order, so the app goes away while the folder and the objects it was built with still exist.
    testing::TempDir data;
    ManualClock clock;
    testing::ManualScheduler scheduler(clock);
    auto appOwner = testing::makeApp(definition, clock, scheduler, data.path());
    AppController& app = *appOwner;
    app.loadAll();
    app.loadSampleData();
    for (const ReportDef& report : definition.reports) {
        ReportTable table = report.build(app.store());
        texts.insert(table.columns.begin(), table.columns.end());
        // Totals mix labels with figures. Only cells that hold a non-empty text Value are kept, so
        // a row of "Total", 2, 3150 and a blank adds just "Total".
        if (table.totals)
            for (const Computed& cell : *table.totals)
                if (auto* v = std::get_if<Value>(&cell); v && v->isText() && !v->asText().empty())
                    texts.insert(std::string(v->asText()));
    }
    for (const TableDef& table : definition.tables) {
        // A separate list, so actions that change the store below do not disturb the loop over it.
        // It is taken before the fresh record is stored, which is why that one is appended by
        // hand.
        std::vector<RecordPtr> records = app.store().recordsOf(table.key).toVector();
        RecordPtr fresh = app.newRecord(table);
        app.putRecords({fresh});
        // Besides showing the texts of a newly made record, this guarantees that records.front()
        // below exists for a table without sample data.
        records.push_back(fresh);
        // A record per option of each choice field, so every status shows its badge.
        for (const FieldDef& field : table.fields)
            for (const std::string& option : field.options) {
                // The option is set on a copy that is never put in the store, so the sample record
                // keeps its own values for the loop that follows.
                auto variant = std::make_shared<Record>(*records.front());
                variant->values.set(field.key, Value(option));
                if (table.badge)
                    if (auto badge = table.badge(*variant, app.store())) texts.insert(badge->label);
            }
        for (const RecordPtr& record : records) {
            if (table.badge)
                if (auto badge = table.badge(*record, app.store())) texts.insert(badge->label);
            for (const RecordAction& action : table.actions) {
                RecordingDialogs dialogs(texts, app.store());
                ActionContext context{dialogs, app, record};
                // A refusal is an expected outcome whose message is one more text to translate. It
                // is collected exactly as thrown; an exception that is not a UserError leaves the
                // function and fails the test.
                try {
                    action.run(context);
                } catch (const UserError& e) {
                    texts.insert(e.what());
                }
            }
        }
    }
    return texts;
}

// Union of three sources: literals at call sites under src, a kept list, and the texts of the
// laboratory definition. The result is used in both directions: a text in it needs an entry in
// every language file, and an entry absent from it is reported as unused.
std::set<std::string> usedTexts() {
    std::set<std::string> used = testing::textsInSourceTree((kRoot / "src").string());
    used.merge(testing::textsInList((kRoot / "tests/l10n/pending_texts.txt").string()));
    used.merge(definitionTexts(laboratoryDefinition()));
    return used;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\n  " + line;
    return out;
}

TEST(TranslationFiles, CoverEveryTextWithTheSamePlaceholders) {
    const std::set<std::string> used = usedTexts();
    // Stops early when the scan found too little, since good translations would then be listed as
    // unused.
    ASSERT_GT(used.size(), 150u);
    EXPECT_FALSE(std::filesystem::exists(kRoot / "assets/l10n/en.json")) << "English has no file";
    for (const Language& language : languages()) {
        if (language.code == "en") continue;
        const std::string code(language.code);
        ReadResult file = testing::realFiles().readFile(
            (kRoot / "assets/l10n" / (code + ".json")).string(), 1 << 22);
        // The assertions end the whole test, not just this language, because the code below needs
        // a parsed map to work on.
        ASSERT_EQ(file.status, ReadStatus::Ok) << code;
        std::optional<Value> parsed = readJson(file.bytes);
        ASSERT_TRUE(parsed && parsed->isMap()) << code << ".json is not a JSON object";
        const ValueMap& table = parsed->asMap();

        std::vector<std::string> missing, unused, badPlaceholders;
        for (const std::string& text : used) {
            // An entry that is absent, not a string or empty counts as missing: in all three cases
            // translate() would show the English text.
            const Value* translated = table.find(text);
            if (!translated || !translated->isText() || translated->asText().empty())
                missing.push_back(text);
        }
        for (const auto& [text, translated] : table) {
            if (!used.count(text.str())) unused.push_back(text.str());
            // Names are compared as sets, so a translation may reorder or repeat placeholders:
            // "{n} {what}" against "{what}: {n}" passes, while a dropped or renamed {n} is
            // reported.
            if (translated.isText() && placeholdersOf(text) != placeholdersOf(translated.asText()))
                badPlaceholders.push_back(text.str() + "  →  " + std::string(translated.asText()));
        }
        EXPECT_TRUE(missing.empty()) << code << ".json lacks:" << joined(missing);
        EXPECT_TRUE(unused.empty()) << code << ".json holds texts nothing uses:" << joined(unused);
        EXPECT_TRUE(badPlaceholders.empty())
            << code << ".json changes placeholders:" << joined(badPlaceholders);
    }
}

TEST(TranslationFiles, CallSiteScanner) {
    // The sample is a raw string, so its escapes and quotes reach the scanner unprocessed. This
    // file is outside src, so the calls in it do not count as program texts.
    const char* source = R"cpp(
        throw UserError(translate("{field} is required.", {{"field", f}}));
        out << translate(
                   "Two "
                   "lines")
            << translate(label) << translate("Built " + x);
        // translate("In a comment")
        /* translate("In a block") */
        auto t = translatable("Kept \"for\" later\u2026");
        throw SyncError("No connection.");
        int big = 15'728'640;
        char q = '"';
        auto s = translate("After a char");
    )cpp";
    // translate(label) has no literal, "Built " + x is only part of a text, and the two comments
    // are skipped. "After a char" would be lost if the '"' before it were taken as the start of a
    // string.
    EXPECT_EQ(textsAtCallSites(source),
              (std::set<std::string>{"{field} is required.", "Two lines", "Kept \"for\" later…",
                                     "No connection.", "After a char"}));
    EXPECT_EQ(placeholdersOf("This record is used by {n} other records ({what} {name})."),
              (std::set<std::string>{"n", "what", "name"}));
}

}  // namespace
}  // namespace medora
