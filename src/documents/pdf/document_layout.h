#pragma once
// Lays a whole document out on A4 pages before anything is painted, so that every footer can
// say "Page N of M": the business header and the footer on every page, and between them the
// information lines, the table sections, the totals box, the notes and the signature lines.

#include <QPaintDevice>
#include <vector>

#include "documents/pdf/document_fonts.h"
#include "documents/pdf/page_flow.h"
#include "model/document_content.h"

namespace medora::pdf {

// Every page complete, in paint order. The text is measured for `device`.
std::vector<Page> layOutDocument(const DocumentContent& content, const BusinessDetails& business,
                                 const DocumentFonts& fonts, const QPaintDevice* device);

}  // namespace medora::pdf
