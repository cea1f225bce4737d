#pragma once
// The command line's file chooser: the path given as an argument answers both the open and the
// save dialog.

#include <string>

#include "platform/file_dialogs.h"
#include "platform/file_system.h"

namespace medora {

class PathDialogs : public FileDialogs {
public:
    PathDialogs(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

    // The size is learnt before reading; files over 15 MB are refused without being read.
    std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) override;
    // Writes atomically, so a failed write leaves an existing file as it was.
    std::optional<std::string> saveFile(const std::string& suggestedName,
                                        const std::string& bytes) override;

private:
    FileSystem& files_;
    std::string path_;
};

}  // namespace medora
