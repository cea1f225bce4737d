#pragma once
// The system's print service on the desktop: Qt's print dialog, where the user picks a printer
// (or printing to a PDF file), then the document's pages drawn onto that printer as pictures at
// its own resolution, off the GUI thread. Whatever paper is chosen, each page is the A4 page as
// rendered, shrunk to fit when the paper is smaller.

#include <functional>
#include <memory>

#include "platform/print_service.h"

class QPrinter;
class QWidget;

namespace medora {

class Scheduler;

class QtPrintService : public PrintService {
public:
    // `parent` gives the dialog its window; asked anew each time, as windows come and go.
    explicit QtPrintService(std::shared_ptr<Scheduler> scheduler,
                            std::function<QWidget*()> parent = {})
        : scheduler_(std::move(scheduler)), parent_(std::move(parent)) {}
    void print(const std::string& jobName, const std::string& pdfBytes, Failed failed) override;

private:
    std::shared_ptr<Scheduler> scheduler_;
    std::function<QWidget*()> parent_;
};

// The printer as the dialog first offers it: A4, the whole paper to draw on (the document
// brings its own margins), the job name as the document's name.
void setUpPrinter(QPrinter& printer, const std::string& jobName);

// Draws the PDF's pages (the range chosen in the dialog, else all) onto a printer set up as
// above, one image per band of each page at the printer's resolution, the page centred on the
// paper. Throws with the reason when the PDF cannot be read or the printer refuses. Safe on any
// thread.
void printPdfPages(const std::string& pdfBytes, QPrinter& printer);

}  // namespace medora
