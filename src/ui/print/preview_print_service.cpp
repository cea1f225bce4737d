/*
 * Puts a preview window between a print request and the system's print service. print() returns
 * once the window is up; printing, saving and their failures then belong to the preview, which
 * keeps `failed` for those that come after it has closed.
 */
#include "ui/print/preview_print_service.h"

#include <QWidget>
#include <stdexcept>

namespace medora::ui {

PreviewPrintService::PreviewPrintService(Scheduler& scheduler, const Theme& theme, QWidget* owner,
                                         std::shared_ptr<PrintService> system,
                                         std::shared_ptr<FileDialogs> dialogs)
    : scheduler_(scheduler),
      theme_(theme),
      owner_(owner),
      system_(std::move(system)),
      dialogs_(std::move(dialogs)) {}

void PreviewPrintService::print(const std::string& jobName, const std::string& pdfBytes,
                                Failed failed) {
    auto* preview = new PrintPreview(
        jobName, pdfBytes, PreviewServices{system_, dialogs_, &scheduler_, failed}, theme_, owner_);
    if (!preview->loaded()) {
        // Deleted by hand: the window was never shown, so no close will come to delete it.
        delete preview;
        throw std::runtime_error("The document is not a PDF that can be read.");
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
}

}  // namespace medora::ui
