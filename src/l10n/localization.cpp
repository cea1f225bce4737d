/*
 * Keeps the interface language as an immutable snapshot of code and table that is swapped whole
 * under a mutex. A change runs through loadLanguage, which builds a snapshot from the JSON file,
 * and install, which publishes it and tells the listeners; translate then works on whichever
 * snapshot it picked up. The assets have to be set before a language is loaded, since nothing
 * reloads by itself when they arrive later. File reads, store access and listener calls all happen
 * with the mutex released.
 */
#include "l10n/localization.h"

#include <exception>

#include "base/json.h"
#include "base/value.h"
#include "l10n/bidi.h"
#include "l10n/system_language.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/install_layout.h"
#include "platform/secure_store.h"

namespace medora {

namespace {

// Our files are tens of kilobytes; anything far larger is not a translation file.
constexpr size_t kMaxTranslationFileBytes = 4 * 1024 * 1024;

// The first run of a digit followed by digits, commas and points: "1,250.50" in "Paid 1,250.50".
std::pair<size_t, size_t> firstNumberRun(std::string_view text) {
    size_t start = text.find_first_of("0123456789");
    if (start == std::string_view::npos) return {std::string_view::npos, 0};
    size_t end = start + 1;
    while (end < text.size() &&
           ((text[end] >= '0' && text[end] <= '9') || text[end] == ',' || text[end] == '.'))
        ++end;
    return {start, end - start};
}

// The search resumes behind the inserted value, so a value that itself contains the token is not
// expanded again and the loop ends.
std::string replaceAll(std::string text, std::string_view token, std::string_view value) {
    for (size_t pos = text.find(token); pos != std::string::npos;
         pos = text.find(token, pos + value.size()))
        text.replace(pos, token.size(), value);
    return text;
}

}  // namespace

std::optional<std::string> Localization::findAssetsDir(FileSystem& files) {
    // A folder named by the environment wins at once and is not probed for translation files.
    if (auto dir = environmentVariable("MEDORA_ASSETS_DIR")) return dir;
    std::optional<std::string> program = executableFolder();
    if (!program) return std::nullopt;
    for (const char* candidate : install_layout::kAssetsFolders) {
        std::string dir = joinPath(*program, candidate);
        // The German file serves as the probe for a filled folder. English could not, because
        // loadLanguage never reads a file for it.
        if (files.fileSize(joinPath(dir, "l10n/de.json"))) return dir;
    }
    return std::nullopt;
}

void Localization::useAssets(std::string dir, std::shared_ptr<FileSystem> files) {
    std::lock_guard lock(mutex_);
    assetsDir_ = std::move(dir);
    files_ = std::move(files);
}

// Only later loads use the new folder; the table in use stays until setLanguage or restoreLanguage
// runs again.
void Localization::setAssetsDir(std::string dir) {
    std::lock_guard lock(mutex_);
    assetsDir_ = std::move(dir);
}

std::string Localization::assetsDir() const {
    std::lock_guard lock(mutex_);
    return assetsDir_;
}

// The lock covers just the copy of the pointer. The caller's share keeps that table alive even if
// install replaces it meanwhile.
std::shared_ptr<const Localization::Snapshot> Localization::snapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

std::string Localization::translate(std::string_view text, const Placeholders& values) const {
    // Taken once, so the direction and the table used below belong to the same language.
    const auto current = snapshot();
    const Table& table = current->table;
    // In a right-to-left sentence every value keeps its own order ("LAB-0004", "+92 300 …").
    Placeholders isolated;
    if (!values.empty() && languageOrEnglish(current->code).rightToLeft) {
        isolated.reserve(values.size());
        for (const auto& [name, value] : values)
            isolated.emplace_back(name, isolateValue(value, true));
    }
    // `isolated` is empty both when there are no values and when the language runs left to right;
    // the values then go in untouched.
    const Placeholders& filled = isolated.empty() ? values : isolated;
    if (!table.empty()) {
        if (auto it = table.find(text); it != table.end())
            return fillPlaceholders(it->second, filled);
        // Only a text without placeholder values gets this second try. The digits found are put
        // back exactly as written, so "503" returns in the translated sentence in place of {n}.
        if (values.empty()) {
            // "Sync failed (503)." is found through its template "Sync failed ({n})."
            auto [start, length] = firstNumberRun(text);
            if (start != std::string_view::npos) {
                std::string key(text);
                key.replace(start, length, "{n}");
                if (auto it = table.find(key); it != table.end())
                    return replaceAll(it->second, "{n}", text.substr(start, length));
            }
        }
    }
    // The English text is its own key, so a missing entry shows the English sentence with its
    // values filled in.
    return fillPlaceholders(std::string(text), filled);
}

std::shared_ptr<const Localization::Snapshot> Localization::loadLanguage(
    std::string_view code) const {
    // Each early return below hands out a usable snapshot. After a missing or unreadable file it
    // carries the chosen code with an empty table: texts read as English, yet the code, and with
    // it the text direction, is the chosen one.
    auto next = std::make_shared<Snapshot>();
    const Language& language = languageOrEnglish(code);
    next->code = std::string(language.code);
    if (language.code == "en") return next;
    std::shared_ptr<FileSystem> files;
    std::string dir;
    {
        // Both are copied together under the lock so that the slow file read can run without it.
        std::lock_guard lock(mutex_);
        files = files_;
        dir = assetsDir_;
    }
    if (!files) return next;
    ReadResult file =
        files->readFile(joinPath(dir, "l10n/" + next->code + ".json"), kMaxTranslationFileBytes);
    if (file.status != ReadStatus::Ok) return next;
    std::optional<Value> parsed = readJson(file.bytes);
    if (!parsed || !parsed->isMap()) return next;
    next->table.reserve(parsed->asMap().size());
    // Entries that are empty or not text are left out, which makes translate fall back to English
    // for them instead of showing a blank.
    for (const auto& [english, translated] : parsed->asMap())
        if (translated.isText() && !translated.asText().empty())
            next->table.insert_or_assign(english.str(), std::string(translated.asText()));
    return next;
}

void Localization::install(std::shared_ptr<const Snapshot> next) {
    std::vector<std::function<void()>> toCall;
    {
        std::lock_guard lock(mutex_);
        // Must be read before the move below, which empties `next`. Loading the same language
        // again swaps the table but calls no listener.
        const bool changed = next->code != snapshot_->code;
        snapshot_ = std::move(next);
        if (changed)
            for (const auto& [id, fn] : listeners_) toCall.push_back(fn);
    }
    // The mutex is not recursive, so a listener that asks for currentLanguage() or translates
    // would deadlock if called under it. Working on copies also lets a listener add or remove
    // listeners during the calls.
    for (auto& fn : toCall) fn();
}

void Localization::setLanguage(std::string_view code) {
    auto next = loadLanguage(code);
    // The resolved code is what gets stored: an unknown "xx" is saved as "en". It is copied here
    // because `next` is moved away on the next line.
    const std::string stored = next->code;
    install(std::move(next));
    std::shared_ptr<SecureStore> store;
    {
        std::lock_guard lock(mutex_);
        store = store_;
    }
    if (!store) return;
    try {
        store->set(kStoreKey, stored);
    } catch (const std::exception&) {
        // The choice holds for this run; the next start asks the system again.
    }
}

// The language found here is installed but not written back, so a system default stays unstored
// until the user makes a choice.
void Localization::restoreLanguage(std::shared_ptr<SecureStore> store,
                                   const SystemLocales& locales) {
    {
        std::lock_guard lock(mutex_);
        ready_ = true;
        store_ = store;
    }
    std::optional<std::string> code;
    if (store) {
        try {
            code = store->get(kStoreKey);
        } catch (const std::exception&) {
            code.reset();
        }
    }
    // A blank stored value counts as no choice. A stored code that is not in the table does not
    // reach this fallback and ends as English in loadLanguage.
    if (!code || trimView(*code).empty()) code = systemLanguage(locales);
    install(loadLanguage(trim(*code)));
}

std::string Localization::currentLanguage() const {
    return snapshot()->code;
}

// The row lives in the static language table, so the reference outlasts later language changes.
const Language& Localization::currentLanguageRow() const {
    return languageOrEnglish(currentLanguage());
}

bool Localization::ready() const {
    std::lock_guard lock(mutex_);
    return ready_;
}

// Ids count up from 1 and are not reused after removal, so an old id cannot remove a newer
// listener.
Localization::ListenerId Localization::addListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(++nextListener_, std::move(listener));
    return nextListener_;
}

void Localization::removeListener(ListenerId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

Localization& localization() {
    static Localization instance;
    return instance;
}

}  // namespace medora
