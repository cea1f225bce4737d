/*
 * Prints a PDF by rendering its pages to images and painting them onto a QPrinter. print() runs
 * the dialog on the calling thread, then hands a copy of the bytes and the shared printer to the
 * scheduler, where printPdfPages loads the PDF afresh and draws page after page. The printer
 * carries the dialog's choices from one step to the next, so the set-up must come before the
 * dialog and the dialog before the drawing.
 */
#include "platform/qt/qt_print_service.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "platform/scheduler.h"

namespace medora {

namespace {

// A page is drawn in bands of this many rows: a whole A4 page at 600 dots per inch would take
// 140 MB as one image.
constexpr int kBandRows = 512;

// The bytes are read in place, not copied; the caller keeps them for as long as this lives.
class LoadedPdf {
public:
    explicit LoadedPdf(const std::string& bytes)
        : bytes_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))),
          buffer_(&bytes_) {
        buffer_.open(QIODevice::ReadOnly);
        document_.load(&buffer_);
        // A document without pages is refused too, so page 0 exists for whoever gets past the
        // constructor.
        if (document_.status() != QPdfDocument::Status::Ready || document_.pageCount() < 1)
            throw std::runtime_error("The document is not a PDF that can be read.");
    }
    QPdfDocument& document() { return document_; }

private:
    // The order of these members matters: buffer_ points at bytes_ and document_ reads from
    // buffer_, so each must be destroyed before the one it reads.
    QByteArray bytes_;
    QBuffer buffer_;
    QPdfDocument document_;
};

void drawPage(QPainter& painter, QPdfDocument& pdf, int page, double dotsPerPoint) {
    const QRect paper = painter.viewport();
    // A page of 595 by 842 points at 600 dots per inch becomes 4958 by 7017 dots. It is only ever
    // shrunk: a page smaller than the paper keeps its size and is centred.
    QSize size = (pdf.pagePointSize(page) * dotsPerPoint).toSize();
    if (size.width() > paper.width() || size.height() > paper.height())
        size.scale(paper.size(), Qt::KeepAspectRatio);
    const QPoint origin(paper.left() + (paper.width() - size.width()) / 2,
                        paper.top() + (paper.height() - size.height()) / 2);
    QPdfDocumentRenderOptions options;
    options.setScaledSize(size);
    // With 7017 rows this makes 14 bands, the last one 361 rows high.
    for (int top = 0; top < size.height(); top += kBandRows) {
        const QSize band(size.width(), std::min(kBandRows, size.height() - top));
        // The clip rectangle is in the coordinates of the whole scaled page, so all bands share
        // one scale and meet row to row.
        options.setScaledClipRect(QRect(QPoint(0, top), band));
        const QImage drawn = pdf.render(page, band, options);
        if (drawn.isNull()) throw std::runtime_error("A page could not be drawn for the printer.");
        // Printers take opaque pictures best; the page's paper is white.
        QImage opaque(band, QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter onWhite(&opaque);
        onWhite.drawImage(0, 0, drawn);
        onWhite.end();
        painter.drawImage(origin + QPoint(0, top), opaque);
    }
}

}  // namespace

void setUpPrinter(QPrinter& printer, const std::string& jobName) {
    printer.setDocName(QString::fromStdString(jobName));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
}

void printPdfPages(const std::string& pdfBytes, QPrinter& printer) {
    LoadedPdf loaded(pdfBytes);
    QPdfDocument& pdf = loaded.document();
    int first = 0;
    int last = pdf.pageCount() - 1;
    // The dialog counts pages from 1 and the PDF from 0: pages 2 to 9 of a five-page document give
    // first = 1 and last = min(4, 8) = 4.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage() - 1;
        last = std::min(last, printer.toPage() - 1);
        if (first > last) throw std::runtime_error("The chosen pages are not in the document.");
    }
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("The printer could not be started.");
    const double dotsPerPoint = printer.resolution() / 72.0;
    try {
        for (int page = first; page <= last; ++page) {
            // begin() has already opened the first page, so newPage() is called only between
            // pages.
            if (page > first && !printer.newPage())
                throw std::runtime_error("The printer could not start a new page.");
            drawPage(painter, pdf, page, dotsPerPoint);
        }
    } catch (...) {
        // The abort comes before end(), which would otherwise finish the job with the pages drawn
        // so far.
        printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end()) throw std::runtime_error("The printer did not take the whole document.");
}

void QtPrintService::print(const std::string& jobName, const std::string& pdfBytes, Failed failed) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(*printer, jobName);
    {
        // Loaded here for the page count, and so that an unreadable PDF throws out of print()
        // before a dialog appears.
        LoadedPdf loaded(pdfBytes);
        QPrintDialog dialog(printer.get(), parent_ ? parent_() : nullptr);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setMinMax(1, loaded.document().pageCount());
        if (dialog.exec() != QDialog::Accepted) return;
    }
    // The work writes this on its thread and the done step reads it only after the work has ended,
    // so it needs no lock.
    auto error = std::make_shared<std::optional<std::string>>();
    scheduler_->runInBackground(
        [printer, pdf = pdfBytes, error] {
            try {
                printPdfPages(pdf, *printer);
            } catch (const std::exception& e) {
                *error = e.what();
            }
        },
        [printer, error, failed] {
            if (*error && failed) failed(**error);
        });
}

}  // namespace medora
