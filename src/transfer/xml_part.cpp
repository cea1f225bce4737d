#include "transfer/xml_part.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "transfer/import_error.h"
#include "transfer/text_decoding.h"

namespace medora {

const char* findAttribute(const char** attributes, std::string_view name) {
    for (const char** a = attributes; *a; a += 2)
        if (name == a[0]) return a[1];
    return nullptr;
}

bool hasXmlDeclarations(std::string_view text) {
    auto matchesLower = [&](size_t at, std::string_view word) {
        if (text.size() - at < word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            char c = text[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != word[i]) return false;
        }
        return true;
    };
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin; p < end;) {
        auto q = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (!q) break;
        size_t at = static_cast<size_t>(q - begin);
        if (matchesLower(at, "<!doctype") || matchesLower(at, "<!entity")) return true;
        p = q + 1;
    }
    return false;
}

namespace {

std::string_view localName(const char* name) {
    std::string_view n(name);
    size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Workbook parts nest a handful of elements; a part nested deeper is hostile, and is refused
// before the parser's element stack grows with it.
constexpr size_t kMaxXmlDepth = 64;

struct ParseState {
    XML_Parser parser;
    XmlHandler* handler;
    std::exception_ptr failure;
    const char* description;
    size_t depth = 0;
};

template <typename Fn>
void guarded(void* data, Fn&& fn) {
    auto* state = static_cast<ParseState*>(data);
    if (state->failure) return;
    try {
        fn(*state->handler);
    } catch (...) {
        // Exceptions must not unwind through the C parser.
        state->failure = std::current_exception();
        XML_StopParser(state->parser, XML_FALSE);
    }
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParseState*>(data);
    guarded(data, [&](XmlHandler& h) {
        if (++state->depth > kMaxXmlDepth)
            throw ImportError(std::string("The XLSX file contains invalid ") + state->description +
                              ".");
        h.startElement(localName(name), attributes);
    });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto* state = static_cast<ParseState*>(data);
    guarded(data, [&](XmlHandler& h) {
        --state->depth;
        h.endElement(localName(name));
    });
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    guarded(data,
            [&](XmlHandler& h) { h.text(std::string_view(text, static_cast<size_t>(length))); });
}

}  // namespace

void parseXmlPart(std::string bytes, const char* description, XmlHandler& handler) {
    if (!isValidUtf8(bytes)) bytes = decodeUtf8Lenient(bytes);
    if (hasXmlDeclarations(bytes))
        throw ImportError("The XLSX file contains unsupported XML declarations.");
    std::string_view text(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    // The part is UTF-8 now whatever its declaration says.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) throw std::bad_alloc();
    struct Freer {
        XML_Parser p;
        ~Freer() { XML_ParserFree(p); }
    } freer{parser};
    ParseState state{parser, &handler, nullptr, description};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);

    // In pieces, so the parser's own buffer stays small however large the part is.
    constexpr size_t kPiece = 1 << 20;
    bool ok = true;
    do {
        size_t n = std::min(kPiece, text.size());
        bool last = n == text.size();
        ok = XML_Parse(parser, text.data(), static_cast<int>(n), last) == XML_STATUS_OK;
        text.remove_prefix(n);
        if (last) break;
    } while (ok);
    if (state.failure) std::rethrow_exception(state.failure);
    if (!ok) throw ImportError(std::string("The XLSX file contains invalid ") + description + ".");
}

}  // namespace medora
