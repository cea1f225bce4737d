#pragma once
// One table section of a document: its title, a header row filled with the accent colour that
// repeats on every page the table continues on, and its rows with rules between them.

#include "documents/pdf/document_styles.h"
#include "documents/pdf/page_flow.h"
#include "model/document_content.h"

namespace medora::pdf {

void addTableSection(PageFlow& flow, const DocumentTable& table, const LayoutContext& context);

}  // namespace medora::pdf
