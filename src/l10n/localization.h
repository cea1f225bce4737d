#pragma once
// The interface language: which of the seventeen is in use, its translation table, and the
// user's stored choice. One process-wide instance (localization()) serves translate(); the
// table is replaced as a whole, so a background thread (a PDF render) that translates while
// the language changes sees either the old table or the new one, never half of one.
//
//   localization().restoreLanguage(secureStore, systemLocales);  // start-up, once
//   localization().setLanguage("ar");                              // the language menu
//   translate("Orders");                                           // "الطلبات"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "l10n/language.h"
#include "l10n/translate.h"

namespace medora {

class FileSystem;
class SecureStore;
class SystemLocales;

class Localization {
public:
    using ListenerId = uint64_t;
    static constexpr std::string_view kStoreKey = "qv.lang.v1";

    // Translation files are read from assetsDir + "/l10n/<code>.json" through `files`; until
    // both are set (see useAssets), every language reads as English.
    Localization() : snapshot_(std::make_shared<const Snapshot>()) {}
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // $MEDORA_ASSETS_DIR when set, else the first of the install layout's assets folders
    // beside the program that holds translation files; nothing when none does.
    static std::optional<std::string> findAssetsDir(FileSystem& files);
    void useAssets(std::string dir, std::shared_ptr<FileSystem> files);
    void setAssetsDir(std::string dir);
    std::string assetsDir() const;

    std::string translate(std::string_view text, const Placeholders& values = {}) const;

    // Loads the language (English for an unknown code), then stores its code when a store
    // handle exists; a failed write is ignored.
    void setLanguage(std::string_view code);
    // Start-up: marks the language as restored, keeps the store for later choices, and loads
    // the stored language, else the system's (see systemLanguage), else English. Every failure
    // on the way falls back silently.
    void restoreLanguage(std::shared_ptr<SecureStore> store, const SystemLocales& locales);

    // The code of the language in use, "en" until one is loaded.
    std::string currentLanguage() const;
    const Language& currentLanguageRow() const;
    // True once restoreLanguage has run; the language menu is shown only then.
    bool ready() const;

    // Called on the owner thread after the current language changed.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

private:
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Table = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;
    struct Snapshot {
        std::string code = "en";
        Table table;
    };

    std::shared_ptr<const Snapshot> snapshot() const;
    std::shared_ptr<const Snapshot> loadLanguage(std::string_view code) const;
    void install(std::shared_ptr<const Snapshot> next);

    mutable std::mutex mutex_;
    std::string assetsDir_;
    std::shared_ptr<FileSystem> files_;
    std::shared_ptr<const Snapshot> snapshot_;
    std::shared_ptr<SecureStore> store_;
    bool ready_ = false;
    ListenerId nextListener_ = 0;
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
};

// The process-wide instance behind translate().
Localization& localization();

}  // namespace medora
