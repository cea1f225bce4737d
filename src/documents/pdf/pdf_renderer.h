#pragma once
// Renders a document into a complete A4 PDF file in memory: the business header and the
// "Page N of M" footer on every page, and the document's body between them. Printed words are
// English; Arabic-script text is shaped and runs right to left.
//
//   RenderingApplication app(argc, argv);  // once per process, before the first render
//   std::string pdf = renderDocument(labReportDocument(order, store), business);
//
// A QGuiApplication must exist (see RenderingApplication); the call may run on any thread,
// and several renders may run at once. Throws DocumentRenderError when no PDF can be made.

#include <string>

#include "model/document_content.h"

namespace medora {

std::string renderDocument(const DocumentContent& content, const BusinessDetails& business);

}  // namespace medora
