#pragma once
// The command line's file chooser: the path given as an argument answers both the open and the
// save dialog.

#include <string>

#include "platform/file_dialogs.h"
#include "platform/file_system.h"

namespace medora {

class PathDialogs : public FileDialogs {
public:
    static constexpr size_t kMaxChosenFileBytes = 15728640;

    // tooLarge: the refusal for a file over maxBytes (the import's 15 MB by default).
    PathDialogs(FileSystem& files, std::string path, size_t maxBytes = kMaxChosenFileBytes,
                std::string tooLarge = {})
        : files_(files),
          path_(std::move(path)),
          maxBytes_(maxBytes),
          tooLarge_(std::move(tooLarge)) {}

    // The size is learnt before reading; files over the limit are refused without being read.
    std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) override;
    // Saving anywhere inside this folder (the data folder) is refused: a backup or an export
    // written over a data file would cost the records in it.
    void keepOutOf(std::string folder) { keepOut_ = std::move(folder); }
    // Writes atomically through a new temporary file (never through a link planted at its
    // name), so a failed write leaves an existing file as it was.
    std::optional<SaveTarget> chooseSaveTarget(const std::string& suggestedName) override;

private:
    FileSystem& files_;
    std::string path_;
    size_t maxBytes_;
    std::string tooLarge_;
    std::string keepOut_;
};

}  // namespace medora
