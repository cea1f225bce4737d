#pragma once
// A finished PDF in a window of its own before it goes anywhere: its pages as they will come out
// of the printer, "Print…" (the system print dialog) and "Save PDF…" (the save dialog, the file
// written off the GUI thread). Titled with the job name; Esc closes it.

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "ui/theme/theme.h"

class QPdfView;

namespace medora {
class FileDialogs;
class PrintService;
class Scheduler;
}  // namespace medora

namespace medora::ui {

class MessageBar;

struct PreviewServices {
    std::shared_ptr<PrintService> system;  // the system print dialog
    std::shared_ptr<FileDialogs> dialogs;
    Scheduler* scheduler = nullptr;
    // Hears the reason of a failure that arrives after the window closed, so none goes unsaid.
    std::function<void(const std::string& reason)> failedAfterClose;
};

class PrintPreview : public QWidget {
public:
    // A window of its own, deleted when closed; `parent` only ties its lifetime and stacking.
    PrintPreview(std::string jobName, std::string pdf, PreviewServices services, const Theme& theme,
                 QWidget* parent);

    // Whether the bytes were a PDF that could be read; when not, the window shows nothing.
    bool loaded() const { return document_.status() == QPdfDocument::Status::Ready; }
    int pageCount() const { return document_.pageCount(); }

private:
    void print();
    void savePdf();
    void say(const QString& sentence);
    // Shows the sentence of a failure here, or hands its reason on when this window has gone.
    static void fail(QPointer<PrintPreview> self, const std::string& sentence,
                     const std::string& reason,
                     const std::function<void(const std::string&)>& elsewhere);

    std::string jobName_;
    std::shared_ptr<const std::string> pdf_;
    PreviewServices services_;
    QByteArray bytes_;
    QBuffer buffer_;  // read by the document for as long as it lives
    QPdfDocument document_;
    QPdfView* view_;
    MessageBar* messages_;
};

}  // namespace medora::ui
