/*
 * Shows a PDF held in memory and lets the user print or save it. The constructor loads the bytes
 * and builds the window; print() and savePdf() then work from the same bytes, not from the
 * rendered pages. Either can finish after the window has been closed, so their callbacks hold a
 * QPointer and report through fail(), which picks the message bar or the caller's function.
 */
#include "ui/print/print_preview.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPdfView>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "app/document_printing.h"
#include "platform/file_dialogs.h"
#include "platform/print_service.h"
#include "platform/scheduler.h"
#include "ui/common/message_bar.h"
#include "ui/common/widgets.h"

namespace medora::ui {

namespace {

// A4 shown at about its printed size where the screen has room, never beyond the screen.
QSize sensibleSize(const QWidget* near) {
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    // With 1280 by 720 available, the width stays 920, as nine tenths would be 1152, while the
    // height comes down to 648.
    return {std::min(920, room.width() * 9 / 10), std::min(1120, room.height() * 9 / 10)};
}

}  // namespace

// The order of the members in the header matters: bytes_ borrows the memory of pdf_ without
// copying, buffer_ reads bytes_ and document_ reads buffer_. Each is built after the one it reads
// and destroyed before it.
PrintPreview::PrintPreview(std::string jobName, std::string pdf, PreviewServices services,
                           const Theme& theme, QWidget* parent)
    : QWidget(parent, Qt::Window),
      jobName_(std::move(jobName)),
      pdf_(std::make_shared<const std::string>(std::move(pdf))),
      services_(std::move(services)),
      bytes_(QByteArray::fromRawData(pdf_->data(), static_cast<qsizetype>(pdf_->size()))),
      buffer_(&bytes_) {
    setObjectName("printPreview");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(jobName_));
    // The document reads through this device, so it has to be open before load().
    buffer_.open(QIODevice::ReadOnly);
    document_.load(&buffer_);

    auto* bar = new QWidget(this);
    bar->setObjectName("previewBar");
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(16, 12, 16, 12);
    buttons->setSpacing(12);
    QPushButton* print = filledButton(translated(translatable("Print…")), theme, "print", bar);
    print->setObjectName("printButton");
    QPushButton* save = outlinedButton(translated(translatable("Save PDF…")), theme, "save", bar);
    save->setObjectName("savePdfButton");
    buttons->addWidget(print);
    buttons->addWidget(save);
    buttons->addStretch(1);
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(save, &QPushButton::clicked, this, [this] { savePdf(); });

    view_ = new QPdfView(this);
    view_->setObjectName("pdfView");
    view_->setDocument(&document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setPageSpacing(16);
    view_->setDocumentMargins(QMargins(24, 16, 24, 24));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
    // The scheduler is dereferenced here, so PreviewServices must carry one although its default
    // is null.
    messages_ = new MessageBar(*services_.scheduler, this);

    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    resize(sensibleSize(parent));
    print->setFocus();
}

void PrintPreview::print() {
    QPointer<PrintPreview> self(this);
    // Takes no bare `this`, since the print service may report after the window is deleted. The
    // window shows the sentence made by printFailureMessage(), while the caller's function gets
    // the plain reason.
    auto failed = [self, elsewhere = services_.failedAfterClose](const std::string& reason) {
        fail(self, printFailureMessage(reason), reason, elsewhere);
    };
    try {
        // A missing service is thrown so that it takes the same path to the user as an error from
        // print() itself.
        if (!services_.system) throw std::runtime_error("This program cannot print.");
        services_.system->print(jobName_, *pdf_, failed);
    } catch (const std::exception& e) {
        failed(e.what());
    }
}

namespace {

// The job name as a file name: a "/" from a record's title would name a folder, and Windows
// refuses a few more characters.
std::string suggestedFileName(std::string jobName) {
    for (char& c : jobName)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    // "Invoice 7/2: May" becomes "Invoice 7-2- May.pdf".
    return jobName + ".pdf";
}

}  // namespace

void PrintPreview::savePdf() {
    std::optional<SaveTarget> target;
    try {
        target = services_.dialogs->chooseSaveTarget(suggestedFileName(jobName_));
    } catch (const std::exception& e) {
        say(QString::fromStdString(e.what()));
        return;
    }
    // No target means no file was chosen, so there is nothing to report.
    if (!target) return;
    // Carries the outcome from the background step to the one after it; still empty there means
    // the file was written.
    auto error = std::make_shared<std::optional<std::string>>();
    QPointer<PrintPreview> self(this);
    services_.scheduler->runInBackground(
        [write = target->write, pdf = pdf_, error] {
            // This step touches only what it captured: pdf shares ownership of the bytes, so
            // closing the window midway does not free them. An exception is kept as text for the
            // next step, which may touch widgets.
            try {
                write(*pdf);
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [self, error, path = target->path, elsewhere = services_.failedAfterClose] {
            // Success after the window has closed goes unmentioned; a failure is still passed on
            // below.
            if (!*error) {
                if (self) self->say(translated(translatable("Saved.")));
                return;
            }
            // For "a.pdf" and the error "Disk full." this reads "Cannot write the file a.pdf. Disk
            // full."
            const std::string sentence =
                translate("Cannot write the file {name}.", {{"name", path}}) + " " + **error;
            fail(self, sentence, sentence, elsewhere);
        });
}

void PrintPreview::say(const QString& sentence) {
    messages_->showText(sentence);
}

// Static because it must also work once the window is gone: the QPointer is null by then, and
// `elsewhere` is used if the caller gave one.
void PrintPreview::fail(QPointer<PrintPreview> self, const std::string& sentence,
                        const std::string& reason,
                        const std::function<void(const std::string&)>& elsewhere) {
    if (self)
        self->say(QString::fromStdString(sentence));
    else if (elsewhere)
        elsewhere(reason);
}

}  // namespace medora::ui
