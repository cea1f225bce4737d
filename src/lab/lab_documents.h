#pragma once
// The two printouts of an order: the laboratory report (results grouped by department, with
// normal ranges and HIGH/LOW flags) and the bill (tests, prices and the money box). Printed
// words are English whatever the interface language.

#include <vector>

#include "model/definition.h"
#include "model/document_content.h"

namespace medora {

std::vector<DocumentDef> orderDocuments();

DocumentContent labReportDocument(const Record& order, const RecordStore& store);
DocumentContent billDocument(const Record& order, const RecordStore& store);

}  // namespace medora
