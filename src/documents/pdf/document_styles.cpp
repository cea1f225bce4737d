/*
 * Turns the document fonts into one style per role, and strings into text blocks or plain
 * measurements. The styles travel in a context beside the paint device, so a caller picks a style
 * by its role and gets text measured for that same device. Strings enter as UTF-8 and become
 * QString here.
 */
#include "documents/pdf/document_styles.h"

#include "documents/pdf/page_style.h"

namespace medora::pdf {

DocumentStyles documentStyles(const DocumentFonts& fonts) {
    auto regular = [&](double size, QColor colour) {
        return TextStyle{fonts.font(size, false), colour};
    };
    auto bold = [&](double size, QColor colour) {
        return TextStyle{fonts.font(size, true), colour};
    };
    return DocumentStyles{
        .businessName = bold(16, kText),
        .businessLine = regular(9, kMuted),
        .title = bold(13, kAccent),
        .subtitle = regular(10, kText),
        .dateLine = regular(9, kMuted),
        .footer = regular(8, kMuted),
        .infoLabel = regular(10, kMuted),
        .infoValue = regular(10, kText),
        .sectionTitle = bold(11, kAccent),
        .tableHeader = bold(9, kWhite),
        .tableCell = regular(9, kText),
        .totalsLabel = regular(10, kText),
        .totalsValue = bold(10, kText),
        .notes = regular(9, kMuted),
        .signature = regular(9, kMuted),
    };
}

// Shared and const because the paint operations made from a block, one for each line, all point to
// it.
std::shared_ptr<const TextBlock> LayoutContext::block(const std::string& text,
                                                      const TextStyle& style, double width,
                                                      Qt::Alignment alignment) const {
    return std::make_shared<const TextBlock>(QString::fromStdString(text), style, width, alignment,
                                             device);
}

// Measured without a width, so the text is not wrapped; the block is dropped afterwards.
double LayoutContext::naturalWidth(const std::string& text, const TextStyle& style) const {
    return TextBlock(QString::fromStdString(text), style, device).naturalWidth();
}

}  // namespace medora::pdf
