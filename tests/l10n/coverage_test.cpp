// The translation files against the texts the program shows: every file translates every
// text, holds no text that nothing uses, and keeps each text's placeholders.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/json.h"
#include "l10n/language.h"
#include "platform/file_system.h"
#include "source_texts.h"

namespace medora {
namespace {

using testing::placeholdersOf;
using testing::textsAtCallSites;

const std::filesystem::path kRoot = std::filesystem::path(MEDORA_ASSETS_DIR).parent_path();

std::set<std::string> usedTexts() {
    std::set<std::string> used = testing::textsInSourceTree((kRoot / "src").string());
    used.merge(testing::textsInList((kRoot / "tests/l10n/pending_texts.txt").string()));
    return used;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\n  " + line;
    return out;
}

TEST(TranslationFiles, CoverEveryTextWithTheSamePlaceholders) {
    const std::set<std::string> used = usedTexts();
    ASSERT_GT(used.size(), 150u);
    EXPECT_FALSE(std::filesystem::exists(kRoot / "assets/l10n/en.json")) << "English has no file";
    for (const Language& language : languages()) {
        if (language.code == "en") continue;
        const std::string code(language.code);
        ReadResult file = readFileLimited((kRoot / "assets/l10n" / (code + ".json")).string(), 1 << 22);
        ASSERT_EQ(file.status, ReadStatus::Ok) << code;
        std::optional<Value> parsed = readJson(file.bytes);
        ASSERT_TRUE(parsed && parsed->isMap()) << code << ".json is not a JSON object";
        const ValueMap& table = parsed->asMap();

        std::vector<std::string> missing, unused, badPlaceholders;
        for (const std::string& text : used) {
            const Value* translated = table.find(text);
            if (!translated || !translated->isText() || translated->asText().empty())
                missing.push_back(text);
        }
        for (const auto& [text, translated] : table) {
            if (!used.count(text)) unused.push_back(text);
            if (translated.isText() && placeholdersOf(text) != placeholdersOf(translated.asText()))
                badPlaceholders.push_back(text + "  →  " + translated.asText());
        }
        EXPECT_TRUE(missing.empty()) << code << ".json lacks:" << joined(missing);
        EXPECT_TRUE(unused.empty()) << code << ".json holds texts nothing uses:" << joined(unused);
        EXPECT_TRUE(badPlaceholders.empty()) << code << ".json changes placeholders:" << joined(badPlaceholders);
    }
}

TEST(TranslationFiles, CallSiteScanner) {
    const char* source = R"cpp(
        throw UserError(translate("{field} is required.", {{"field", f}}));
        out << translate("Two "
                         "lines") << translate(label) << translate("Built " + x);
        // translate("In a comment")
        /* translate("In a block") */
        auto t = translatable("Kept \"for\" later\u2026");
        throw SyncError("No connection.");
        int big = 15'728'640; char q = '"'; auto s = translate("After a char");
    )cpp";
    EXPECT_EQ(textsAtCallSites(source),
              (std::set<std::string>{"{field} is required.", "Two lines", "Kept \"for\" later…",
                                     "No connection.", "After a char"}));
    EXPECT_EQ(placeholdersOf("This record is used by {n} other records ({what} {name})."),
              (std::set<std::string>{"n", "what", "name"}));
}

}  // namespace
}  // namespace medora
