/*
 * Runs expat over the whole text in one call and passes its callbacks on to an XmlHandler. The
 * callbacks go through guarded and share one ParseState by way of expat's user-data pointer: the
 * first exception is stored there and the parser is stopped. Once XML_Parse has returned,
 * parseXmlWithExpat rethrows what was stored, or turns a depth fault into false.
 */
#include "transfer/xml_reference.h"

#include <expat.h>

#include <exception>
#include <new>

namespace medora {

namespace {

// Thrown when nesting passes maxDepth; a private type, so it can be told from a handler's own
// exceptions.
struct Depth {};

struct ParseState {
    XML_Parser parser;
    XmlHandler* handler;
    size_t maxDepth;
    size_t depth = 0;
    std::exception_ptr failure;
};

std::string_view localName(const char* name) {
    std::string_view n(name);
    size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

template <typename Fn>
void guarded(void* data, Fn&& fn) {
    auto* state = static_cast<ParseState*>(data);
    // Expat may still deliver callbacks after a stop, and the first failure must be the one kept.
    if (state->failure) return;
    try {
        fn(*state);
    } catch (...) {
        // Exceptions must not unwind through the C parser.
        state->failure = std::current_exception();
        XML_StopParser(state->parser, XML_FALSE);
    }
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    guarded(data, [&](ParseState& s) {
        if (++s.depth > s.maxDepth) throw Depth{};
        s.handler->startElement(localName(name), attributes);
    });
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    guarded(data, [&](ParseState& s) {
        --s.depth;
        s.handler->endElement(localName(name));
    });
}

void XMLCALL onText(void* data, const XML_Char* text, int length) {
    guarded(data, [&](ParseState& s) {
        s.handler->text(std::string_view(text, static_cast<size_t>(length)));
    });
}

}  // namespace

bool parseXmlWithExpat(std::string_view text, XmlHandler& handler, size_t maxDepth) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser) throw std::bad_alloc();
    struct Freer {
        XML_Parser p;
        ~Freer() { XML_ParserFree(p); }
    } freer{parser};
    ParseState state{parser, &handler, maxDepth};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    bool ok =
        XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    // Checked before ok, because a stopped parse also returns an error status and the handler's
    // exception would be lost.
    if (state.failure) {
        try {
            std::rethrow_exception(state.failure);
        } catch (const Depth&) {
            return false;
        }
    }
    return ok;
}

}  // namespace medora
