#pragma once
// The platform's file chooser: open one file by extension, and a save dialog that writes given
// bytes under a suggested name. The desktop shows real dialogs; the CLI and tests answer with
// paths they were given.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace medora {

struct ChosenFile {
    std::string name;                   // file name, for extension checks
    std::optional<size_t> size;         // known before reading, when the platform can tell
    std::function<std::string()> read;  // reads the whole file; throws on failure
};

// Where the user chose to save. The file is written only when the caller asks, so a large one
// is written off the GUI thread.
struct SaveTarget {
    std::string path;
    // Writes the whole file, replacing what was there only once all is written; throws on
    // failure. Safe on any thread.
    std::function<void(const std::string& bytes)> write;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Nothing when the user cancels.
    virtual std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) = 0;
    // The save dialog alone; nothing when the user cancels.
    virtual std::optional<SaveTarget> chooseSaveTarget(const std::string& suggestedName) = 0;
    // The save dialog, then the writing, on the calling thread: the chosen path, or nothing
    // when cancelled. Throws when the file cannot be written.
    std::optional<std::string> saveFile(const std::string& suggestedName,
                                        const std::string& bytes) {
        std::optional<SaveTarget> target = chooseSaveTarget(suggestedName);
        if (!target) return std::nullopt;
        target->write(bytes);
        return target->path;
    }
};

}  // namespace medora
