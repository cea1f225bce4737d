#pragma once
// The desktop's file chooser and save dialog (native where the desktop offers one). The chosen
// file is read only when the caller asks, so a large file is read off the GUI thread.

#include <functional>

#include "platform/file_dialogs.h"

class QWidget;

namespace medora {

class QtFileDialogs : public FileDialogs {
public:
    // `parent` gives the dialogs their window; asked anew each time, as windows come and go.
    explicit QtFileDialogs(std::function<QWidget*()> parent = {}) : parent_(std::move(parent)) {}
    std::optional<ChosenFile> openFile(const std::vector<std::string>& extensions) override;
    std::optional<SaveTarget> chooseSaveTarget(const std::string& suggestedName) override;

private:
    std::function<QWidget*()> parent_;
};

// "*.csv *.xlsx" for {"csv", "xlsx"}; extensions may come with or without their dot.
std::string nameFilterFor(const std::vector<std::string>& extensions);

}  // namespace medora
