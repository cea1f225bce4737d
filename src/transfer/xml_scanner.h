#pragma once
// A small, strict XML scanner for the workbook parts: elements, attributes, text, the five
// predefined entities and character references, CDATA, comments and processing instructions.
// It checks what makes a document well formed (one root, matching tags, quoted attributes
// without duplicates, known references, valid characters) and calls the handler as it goes,
// without building a tree. Document type and entity declarations are not supported: the
// caller refuses them before scanning, and "<!DOCTYPE" here is a fault like any other.
//
// Namespaces are not processed: names keep their prefix, and the handler gets the local name
// (after the last ':') for elements and the names as written for attributes.

#include <cstddef>
#include <string_view>

#include "transfer/xml_part.h"

namespace medora {

// Scans `text` (UTF-8, any byte-order mark already removed). False on the first fault,
// including elements nested deeper than maxDepth; an exception from the handler propagates.
// Text may reach the handler in several pieces.
bool scanXml(std::string_view text, XmlHandler& handler, size_t maxDepth);

}  // namespace medora
