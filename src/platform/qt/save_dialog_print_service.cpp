/*
 * Offers the PDF for saving under the job name, adding ".pdf" when missing; an empty name becomes
 * "document.pdf".
 */
#include "platform/qt/save_dialog_print_service.h"

#include "platform/file_dialogs.h"

namespace medora {

void SaveDialogPrintService::print(const std::string& jobName, const std::string& pdfBytes) {
    std::string name = jobName.empty() ? "document" : jobName;
    if (!name.ends_with(".pdf")) name += ".pdf";
    dialogs_->saveFile(name, pdfBytes);
}

}  // namespace medora
