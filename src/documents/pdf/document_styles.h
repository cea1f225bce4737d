#pragma once
// The text styles of the page frame, one per role, from the document fonts; and the few
// helpers every part of the layout uses to make text blocks with them.

#include <QPaintDevice>
#include <memory>
#include <string>

#include "documents/pdf/document_fonts.h"
#include "documents/pdf/text_block.h"

namespace medora::pdf {

struct DocumentStyles {
    TextStyle businessName, businessLine;
    TextStyle title, subtitle, dateLine;
    TextStyle footer;
    TextStyle infoLabel, infoValue;
    TextStyle sectionTitle, tableHeader, tableCell;
    TextStyle totalsLabel, totalsValue;
    TextStyle notes, signature;
};

DocumentStyles documentStyles(const DocumentFonts& fonts);

// What every layout step needs: the device the text is measured for, and the styles.
struct LayoutContext {
    const QPaintDevice* device;
    DocumentStyles styles;

    std::shared_ptr<const TextBlock> block(const std::string& text, const TextStyle& style,
                                           double width,
                                           Qt::Alignment alignment = Qt::AlignLeft) const;
    double naturalWidth(const std::string& text, const TextStyle& style) const;
};

}  // namespace medora::pdf
