#pragma once
// Until the desktop has its print preview, a document is handed over by saving the PDF where
// the user chooses.

#include <memory>

#include "platform/print_service.h"

namespace medora {

class FileDialogs;

class SaveDialogPrintService : public PrintService {
public:
    explicit SaveDialogPrintService(std::shared_ptr<FileDialogs> dialogs)
        : dialogs_(std::move(dialogs)) {}
    void print(const std::string& jobName, const std::string& pdfBytes) override;

private:
    std::shared_ptr<FileDialogs> dialogs_;
};

}  // namespace medora
