// Holds the workbook scanner to expat on arbitrary text: what expat accepts, the scanner must
// accept and report alike; the scanner must never read outside the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/xml_reference.h"
#include "transfer/xml_scanner.h"

namespace {

struct Trace : medora::XmlHandler {
    std::string events;
    void startElement(std::string_view name, const char** attributes) override {
        events += '<';
        events += name;
        for (const char** a = attributes; *a; a += 2) {
            events += ' ';
            events += a[0];
            events += '=';
            events += a[1];
        }
        events += '>';
    }
    void endElement(std::string_view name) override {
        events += "</";
        events += name;
        events += '>';
    }
    void text(std::string_view t) override {
        events += '"';
        events += t;
    }
};

// Text may arrive in pieces; compare it joined.
std::string joined(std::string events) {
    std::string out;
    bool inText = false;
    for (char c : events) {
        if (c == '"') {
            if (!inText) out += '"';
            inText = true;
            continue;
        }
        if (c == '<') inText = false;
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Trace ours;
    bool scanned = medora::scanXml(text, ours, 64);
    Trace theirs;
    if (medora::parseXmlWithExpat(text, theirs, 64)) {
        if (!scanned || joined(ours.events) != joined(theirs.events)) __builtin_trap();
    }
    return 0;
}
