#include "ui/print/preview_print_service.h"

#include <QWidget>
#include <stdexcept>

#include "ui/common/page_host.h"

namespace medora::ui {

PreviewPrintService::PreviewPrintService(PageHost& host, QWidget* owner,
                                         std::shared_ptr<PrintService> system,
                                         std::shared_ptr<FileDialogs> dialogs)
    : host_(host), owner_(owner), system_(std::move(system)), dialogs_(std::move(dialogs)) {}

void PreviewPrintService::print(const std::string& jobName, const std::string& pdfBytes,
                                Failed failed) {
    auto* preview = new PrintPreview(jobName, pdfBytes,
                                     PreviewServices{system_, dialogs_, &host_.scheduler(), failed},
                                     host_.theme(), owner_);
    if (!preview->loaded()) {
        delete preview;
        throw std::runtime_error("The document is not a PDF that can be read.");
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
}

}  // namespace medora::ui
