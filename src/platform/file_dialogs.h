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

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Nothing when the user cancels.
    virtual std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) = 0;
    // Writes bytes where the user chooses; the chosen path, or nothing when cancelled.
    // Throws when the file cannot be written.
    virtual std::optional<std::string> saveFile(const std::string& suggestedName,
                                                const std::string& bytes) = 0;
};

}  // namespace medora
