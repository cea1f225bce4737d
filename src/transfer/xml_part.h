#pragma once
// Reading one XML part of a workbook as a stream of elements and text. Parts can be tens of
// megabytes (the worksheet, the shared strings), so they are never built into a tree: a tree
// costs several times the text in node records.
//
// Before parsing, a part that declares a document type or entities is refused, so no entity
// expansion or outside reference can happen.

#include <string>
#include <string_view>

namespace medora {

class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    // localName has any namespace prefix removed; attributes come as name, value, ..., nullptr
    // with names as written (prefix kept).
    virtual void startElement(std::string_view localName, const char** attributes) = 0;
    virtual void endElement(std::string_view localName) = 0;
    // Character data, possibly in several pieces for one text node.
    virtual void text(std::string_view text) = 0;
};

// The value of the attribute with exactly this name, or nothing.
const char* findAttribute(const char** attributes, std::string_view name);

// True when the text holds "<!DOCTYPE" or "<!ENTITY" in any letter case.
bool hasXmlDeclarations(std::string_view text);

// Decodes the part as UTF-8 (malformed sequences replaced), refuses declarations, removes one
// byte-order mark and parses, calling the handler. Throws ImportError "The XLSX file contains
// invalid " + description + "." on any parse failure; an exception thrown by the handler
// stops the parse and propagates unchanged.
void parseXmlPart(std::string bytes, const char* description, XmlHandler& handler);

}  // namespace medora
