// Holds the workbook scanner to expat on arbitrary text: what expat accepts, the scanner must
// accept and report alike; the scanner must never read outside the text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/xml_reference.h"
#include "transfer/xml_scanner.h"

namespace {

// Every name, value and text length-prefixed, so no byte of the input can pass for a boundary;
// text may arrive in pieces and is compared joined.
struct Trace : medora::XmlHandler {
    std::string events;
    std::string pendingText;

    void field(char kind, std::string_view value) {
        events += kind;
        events += std::to_string(value.size());
        events += ':';
        events += value;
    }
    void flushText() {
        if (pendingText.empty()) return;
        field('T', pendingText);
        pendingText.clear();
    }
    void startElement(std::string_view name, const char** attributes) override {
        flushText();
        field('<', name);
        for (const char** a = attributes; *a; a += 2) {
            field('A', a[0]);
            field('V', a[1]);
        }
    }
    void endElement(std::string_view name) override {
        flushText();
        field('>', name);
    }
    void text(std::string_view t) override { pendingText += t; }
    const std::string& finished() {
        flushText();
        return events;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Trace ours;
    bool scanned = medora::scanXml(text, ours, 64);
    Trace theirs;
    if (medora::parseXmlWithExpat(text, theirs, 64)) {
        if (!scanned || ours.finished() != theirs.finished()) __builtin_trap();
    }
    return 0;
}
