/*
 * Answers file dialogs from one path fixed at construction, so neither call ever waits for a
 * choice or returns an empty optional. Both return closures that do the actual reading or writing
 * later. Each closure copies the path but refers to the FileSystem, so it may outlive this object
 * but not the file system.
 */
#include "cli/path_dialogs.h"

#include <algorithm>
#include <filesystem>

#include "base/errors.h"
#include "l10n/translate.h"
#include "platform/file_system.h"
#include "store/storage_texts.h"

namespace medora {

std::optional<ChosenFile> PathDialogs::openFile(const std::vector<std::string>&) {
    ChosenFile file;
    file.name = path_;
    file.size = files_.fileSize(path_);
    if (!file.size) throw UserError(translate("Cannot read the file {name}.", {{"name", path_}}));
    file.read = [&files = files_, path = path_, max = maxBytes_, tooLarge = tooLarge_] {
        ReadResult r = files.readFile(path, max);
        if (r.status == ReadStatus::TooLarge)
            throw UserError(tooLarge.empty() ? translate("The file is larger than 15 MB.")
                                             : tooLarge);
        if (r.status != ReadStatus::Ok)
            throw UserError(translate("Cannot read the file {name}.", {{"name", path}}));
        return std::move(r.bytes);
    };
    return file;
}

std::optional<SaveTarget> PathDialogs::chooseSaveTarget(const std::string&) {
    if (!keepOut_.empty()) {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path folder = fs::weakly_canonical(fs::absolute(keepOut_), error);
        const fs::path target = fs::weakly_canonical(fs::absolute(path_), error);
        // Compares whole path components, not characters: with the folder /srv/data,
        // /srv/data/a.pdf runs through the folder to its end and is refused, while
        // /srv/database/a.pdf differs at the third component and passes. Both paths were
        // canonicalised first, so ".." or a link cannot hide the match.
        auto [end, _] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
        if (!error && end == folder.end())
            throw UserError(translate(storage_texts::kTargetInDataFolder, {{"file", path_}}));
    }
    return SaveTarget{
        path_, [&files = files_, path = path_](const std::string& bytes) {
            try {
                files.writeFileDurably(path, bytes);
            } catch (const WriteError&) {
                throw UserError(translate("Cannot write the file {name}.", {{"name", path}}));
            }
        }};
}

}  // namespace medora
