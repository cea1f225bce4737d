/*
 * Makes the PDF in memory in two passes: the whole document is laid out into pages of paint
 * operations, then each page is painted in order through one painter. The PDF writer serves both
 * as the device the text is measured for and as the one painted on, so the two passes agree on
 * sizes. Standard exceptions leave as DocumentRenderError with a reason.
 */
#include "documents/pdf/pdf_renderer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <new>
#include <type_traits>

#include "documents/pdf/document_fonts.h"
#include "documents/pdf/document_layout.h"
#include "documents/pdf/page_style.h"
#include "documents/pdf/render_error.h"
#include "l10n/localization.h"

namespace medora {

namespace {

using namespace pdf;

void paintPage(QPainter& painter, const Page& page) {
    for (const PaintOp& op : page) {
        std::visit(
            [&](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, TextOp>) {
                    item.block->paintLine(painter, item.line, item.left, item.top);
                } else if constexpr (std::is_same_v<T, FillOp>) {
                    painter.fillRect(item.rect, item.colour);
                } else {
                    // Rule widths are device units, like the coordinates. Without a brush the
                    // frame is only outlined, which matters because its operation comes after the
                    // text inside it.
                    painter.setPen(QPen(item.rule.colour, item.rule.width));
                    painter.setBrush(Qt::NoBrush);
                    if constexpr (std::is_same_v<T, LineOp>)
                        painter.drawLine(item.line);
                    else
                        painter.drawRect(item.rect);
                }
            },
            op);
    }
}

std::string render(const DocumentContent& content, const BusinessDetails& business) {
    QByteArray bytes;
    // Declared before the writer, so it outlives the writer that holds a pointer to it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Must come before the layout, which measures text at the writer's resolution.
    writer.setResolution(kDotsPerInch);
    // No margins here: the layout's coordinates start at the corner of the sheet and include the
    // margins.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Point));
    writer.setTitle(QString::fromStdString(content.title));
    writer.setCreator(QStringLiteral("Medora"));

    const std::vector<Page> pages = layOutDocument(
        content, business, documentFontCache().fonts(localization().currentLanguage()), &writer);

    QPainter painter;
    if (!painter.begin(&writer)) throw DocumentRenderError("The PDF writer could not start.");
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The writer already has its first page when painting begins, so three pages take two
        // calls.
        if (i > 0 && !writer.newPage()) {
            painter.end();
            throw DocumentRenderError("The PDF writer could not start a new page.");
        }
        paintPage(painter, pages[i]);
    }
    // Ending the painter completes the file, so the bytes are read only after it.
    if (!painter.end() || bytes.isEmpty())
        throw DocumentRenderError("The PDF writer did not finish the file.");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

std::string renderDocument(const DocumentContent& content, const BusinessDetails& business) {
    try {
        return render(content, business);
    } catch (const DocumentRenderError&) {
        // Caught first because it is itself a std::exception; its message passes on unchanged.
        throw;
    } catch (const std::bad_alloc&) {
        throw DocumentRenderError("There is not enough memory.");
    } catch (const std::exception& e) {
        throw DocumentRenderError(e.what());
    }
}

}  // namespace medora
