#pragma once
// The desktop's print and share service as the screens see it: every document opens in a
// PrintPreview, whose "Print…" goes on to the system's print service that the host registered.
// The preview lives here, above the platform, because its words are translated.

#include <memory>

#include "platform/print_service.h"
#include "ui/print/print_preview.h"

class QWidget;

namespace medora::ui {

struct Theme;

class PreviewPrintService : public PrintService {
public:
    // Previews open as windows of `owner`'s and close with it.
    PreviewPrintService(Scheduler& scheduler, const Theme& theme, QWidget* owner,
                        std::shared_ptr<PrintService> system, std::shared_ptr<FileDialogs> dialogs);
    // Opens the preview and returns; throws when the bytes are not a PDF that can be read.
    void print(const std::string& jobName, const std::string& pdfBytes, Failed failed) override;

private:
    Scheduler& scheduler_;
    const Theme& theme_;
    QWidget* owner_;
    std::shared_ptr<PrintService> system_;
    std::shared_ptr<FileDialogs> dialogs_;
};

}  // namespace medora::ui
