#include "cli/path_dialogs.h"

#include "base/errors.h"
#include "l10n/translate.h"
#include "platform/file_system.h"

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
