#pragma once
// Expat behind the same handler as the workbook scanner (xml_scanner.h), for the tests and the
// fuzzer that hold the scanner to a full XML parser: on every text expat accepts, the scanner
// must accept and report the same elements, attributes and text. No program reads workbooks
// with it.

#include <cstddef>
#include <string_view>

#include "transfer/xml_part.h"

namespace medora {

// False when expat finds the text malformed or elements nest deeper than maxDepth; an
// exception from the handler propagates.
bool parseXmlWithExpat(std::string_view text, XmlHandler& handler, size_t maxDepth);

}  // namespace medora
