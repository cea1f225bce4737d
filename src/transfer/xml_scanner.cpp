/*
 * Walks the text from front to back with the pointer p_, checking and reporting as it goes. run
 * chooses markup or character data by the byte at p_, and the method it reaches leaves p_ just
 * after what it consumed. open_ ties end tags to start tags and, with rootSeen_, decides what may
 * stand outside the root. A fault throws Malformed from wherever it is found, and scanXml turns
 * that into false; by then the handler may already have received the elements and text before the
 * fault.
 */
#include "transfer/xml_scanner.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace medora {

namespace {

struct Malformed {};

constexpr bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
constexpr bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bytes that end a run of plain character data: markup, references, line ends to normalise,
// "]" (which may begin "]]>"), the lead byte of U+FFFE and U+FFFF, and control characters.
constexpr std::array<bool, 256> kTextStops = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = c != '\t' && c != '\n';
    t['<'] = t['&'] = t[']'] = t[0xEF] = true;
    return t;
}();

constexpr bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes one to four bytes, six bits in each continuation byte: U+20AC gives E2 82 AC. reference
// has already refused surrogates and codes above 0x10FFFF through isXmlChar.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string_view localName(std::string_view name) {
    size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

class Scanner {
public:
    Scanner(std::string_view text, XmlHandler& handler, size_t maxDepth)
        : p_(text.data()),
          begin_(text.data()),
          end_(text.data() + text.size()),
          handler_(handler),
          maxDepth_(maxDepth) {}

    void run() {
        while (p_ < end_) {
            if (*p_ == '<') {
                markup();
            } else if (open_.empty()) {
                // Outside the root only white space may stand between the markup.
                if (!isSpace(static_cast<unsigned char>(*p_))) throw Malformed{};
                ++p_;
            } else {
                characterData();
            }
        }
        // Refuses an empty text, one with only comments or white space, and one that ends while an
        // element is still open.
        if (!rootSeen_ || !open_.empty()) throw Malformed{};
    }

private:
    bool startsWith(std::string_view s) const {
        return static_cast<size_t>(end_ - p_) >= s.size() &&
               std::memcmp(p_, s.data(), s.size()) == 0;
    }
    // Reads a byte that must exist: running off the end is a fault, so callers can compare the
    // result without testing the range.
    unsigned char at(const char* q) const {
        if (q >= end_) throw Malformed{};
        return static_cast<unsigned char>(*q);
    }
    // A multi-byte character that XML excludes (U+FFFE, U+FFFF) starting at q, or a control.
    void checkStop(const char* q) const {
        unsigned char c = static_cast<unsigned char>(*q);
        // U+FFFE is EF BF BE and U+FFFF is EF BF BF; other characters with that lead byte, such as
        // U+FF01 (EF BC 81), pass.
        if (c == 0xEF) {
            if (end_ - q >= 3 && static_cast<unsigned char>(q[1]) == 0xBF &&
                (static_cast<unsigned char>(q[2]) == 0xBE ||
                 static_cast<unsigned char>(q[2]) == 0xBF))
                throw Malformed{};
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            throw Malformed{};
        }
    }

    std::string_view name() {
        const char* start = p_;
        if (p_ >= end_ || !isNameStart(static_cast<unsigned char>(*p_))) throw Malformed{};
        while (p_ < end_ && isNameChar(static_cast<unsigned char>(*p_))) ++p_;
        return std::string_view(start, static_cast<size_t>(p_ - start));
    }
    bool skipSpace() {
        const char* start = p_;
        while (p_ < end_ && isSpace(static_cast<unsigned char>(*p_))) ++p_;
        return p_ != start;
    }

    // "&...;" at p_: the character it stands for, appended to out.
    void reference(std::string& out) {
        ++p_;
        const char* semi =
            static_cast<const char*>(std::memchr(p_, ';', static_cast<size_t>(end_ - p_)));
        if (!semi) throw Malformed{};
        std::string_view ref(p_, static_cast<size_t>(semi - p_));
        p_ = semi + 1;
        if (ref == "lt") return out.push_back('<');
        if (ref == "gt") return out.push_back('>');
        if (ref == "amp") return out.push_back('&');
        if (ref == "quot") return out.push_back('"');
        if (ref == "apos") return out.push_back('\'');
        if (ref.size() < 2 || ref[0] != '#') throw Malformed{};
        // Only a small x marks hexadecimal: #x41 reads 4, then 4 * 16 + 1 = 65, which is A. In
        // #X41 the X is taken as a digit and refused.
        bool hex = ref[1] == 'x';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) throw Malformed{};
        uint32_t code = 0;
        for (char c : digits) {
            uint32_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                d = static_cast<uint32_t>(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                d = static_cast<uint32_t>(c - 'A' + 10);
            else
                throw Malformed{};
            code = code * (hex ? 16 : 10) + d;
            // Tested after each digit, so code is at most 0x10FFFF before the next multiplication
            // and cannot wrap round 32 bits, however many digits follow.
            if (code > 0x10FFFF) throw Malformed{};
        }
        if (!isXmlChar(code)) throw Malformed{};
        appendUtf8(out, code);
    }

    // Sends runs of plain bytes straight from the input and breaks them only where the text must
    // change: a&lt;b arrives as three pieces, a, the less-than sign and b.
    void characterData() {
        for (;;) {
            const char* start = p_;
            for (;;) {
                while (p_ < end_ && !kTextStops[static_cast<unsigned char>(*p_)]) ++p_;
                if (p_ < end_ && *p_ == ']') {
                    if (startsWith("]]>")) throw Malformed{};
                    ++p_;
                    continue;
                }
                if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) {
                    checkStop(p_);
                    ++p_;
                    continue;
                }
                break;
            }
            if (p_ > start) handler_.text(std::string_view(start, static_cast<size_t>(p_ - start)));
            if (p_ >= end_ || *p_ == '<') return;
            if (*p_ == '&') {
                scratch_.clear();
                reference(scratch_);
                handler_.text(scratch_);
            } else if (*p_ == '\r') {
                ++p_;
                if (p_ < end_ && *p_ == '\n') ++p_;
                handler_.text("\n");
            } else {
                checkStop(p_);
                throw Malformed{};
            }
        }
    }

    void markup() {
        if (startsWith("</")) return endTag();
        if (startsWith("<!--")) return comment();
        if (startsWith("<![CDATA[")) {
            if (open_.empty()) throw Malformed{};
            return cdata();
        }
        if (startsWith("<?")) return instruction();
        // Must come after the comment and CDATA tests, which share this prefix; what is left, such
        // as a DOCTYPE, is refused.
        if (startsWith("<!")) throw Malformed{};
        startTag();
    }

    // Up to and including `close`, checking the characters on the way; the text before it.
    std::string_view until(std::string_view close) {
        const char* start = p_;
        for (;;) {
            const char* q =
                static_cast<const char*>(std::memchr(p_, close[0], static_cast<size_t>(end_ - p_)));
            // Looks at the bytes memchr jumped over, up to the next candidate or the end. The
            // markup bytes in the table are skipped, as they are ordinary inside a comment, CDATA
            // section or instruction.
            for (const char* r = p_; r < (q ? q : end_); ++r)
                if (kTextStops[static_cast<unsigned char>(*r)] && *r != '<' && *r != '&' &&
                    *r != ']')
                    checkStop(r);
            if (!q) throw Malformed{};
            p_ = q;
            if (startsWith(close)) {
                std::string_view inside(start, static_cast<size_t>(p_ - start));
                p_ += close.size();
                return inside;
            }
            checkStop(p_);
            ++p_;
        }
    }

    void comment() {
        p_ += 4;
        std::string_view inside = until("-->");
        // The text may not hold a double hyphen nor end in a hyphen: a comment closed by --->
        // leaves a trailing hyphen in inside and is refused.
        if (inside.find("--") != std::string_view::npos ||
            (!inside.empty() && inside.back() == '-'))
            throw Malformed{};
    }

    void instruction() {
        // The XML declaration may stand only at the very first byte, so p_ is compared before it
        // moves; white space in front of the declaration makes the text malformed.
        const bool first = p_ == begin_;
        p_ += 2;
        std::string_view target = name();
        // Setting bit 32 lowers ASCII capitals, so XML or Xml is recognised too and then refused,
        // as the name is reserved in any letter case.
        const bool isDeclaration = target.size() == 3 && (target[0] | 32) == 'x' &&
                                   (target[1] | 32) == 'm' && (target[2] | 32) == 'l';
        if (isDeclaration && (!first || target != "xml")) throw Malformed{};
        if (!skipSpace() && !startsWith("?>")) throw Malformed{};
        std::string_view body = until("?>");
        if (isDeclaration && body.substr(0, 7) != "version") throw Malformed{};
    }

    void cdata() {
        p_ += 9;
        std::string_view inside = until("]]>");
        // Line ends inside CDATA are normalised like any others.
        size_t from = 0;
        // The input a, CR, LF, b arrives as a, a newline and b. References are not resolved here,
        // so an ampersand is passed on as written.
        for (size_t cr; (cr = inside.find('\r', from)) != std::string_view::npos;) {
            if (cr > from) handler_.text(inside.substr(from, cr - from));
            handler_.text("\n");
            from = cr + 1;
            if (from < inside.size() && inside[from] == '\n') ++from;
        }
        if (from < inside.size()) handler_.text(inside.substr(from));
    }

    void endTag() {
        p_ += 2;
        std::string_view n = name();
        skipSpace();
        if (at(p_) != '>') throw Malformed{};
        ++p_;
        // Compares the names with their prefixes, so a:x cannot be closed by b:x although the
        // handler would see x for both.
        if (open_.empty() || open_.back() != n) throw Malformed{};
        open_.pop_back();
        handler_.endElement(localName(n));
    }

    void attributeValue() {
        unsigned char quote = at(p_);
        if (quote != '"' && quote != '\'') throw Malformed{};
        ++p_;
        for (;;) {
            unsigned char c = at(p_);
            if (c == quote) {
                ++p_;
                break;
            }
            if (c == '<') throw Malformed{};
            if (c == '&') {
                // A character made by a reference is kept as it is: &#10; stays a newline, while a
                // newline typed directly becomes a space below.
                reference(attributeText_);
                continue;
            }
            if (c == '\r') {
                // A line end is one space in an attribute value.
                ++p_;
                if (p_ < end_ && *p_ == '\n') ++p_;
                attributeText_ += ' ';
                continue;
            }
            if (c == '\t' || c == '\n') {
                attributeText_ += ' ';
            } else {
                if (kTextStops[c] && c != ']') checkStop(p_);
                attributeText_ += static_cast<char>(c);
            }
            ++p_;
        }
        // Ends the value for the handler, which gets plain C strings; no value can contain this
        // byte, as both raw and referenced nulls are refused.
        attributeText_ += '\0';
    }

    void startTag() {
        ++p_;
        if (open_.empty() && rootSeen_) throw Malformed{};
        std::string_view n = name();
        // Names and values share one buffer, and the offsets alternate between the two: for a="1"
        // b="2" it holds a, 1, b, 2, each followed by a null, at offsets 0, 2, 4 and 6. Each start
        // tag reuses it, so the handler's attribute pointers hold only until the next one.
        attributeText_.clear();
        attributeOffsets_.clear();
        for (;;) {
            bool spaced = skipSpace();
            unsigned char c = at(p_);
            if (c == '>' || c == '/') break;
            if (!spaced) throw Malformed{};
            std::string_view attribute = name();
            // Each name ends one byte before its value begins.
            for (size_t i = 0; i < attributeOffsets_.size(); i += 2)
                if (std::string_view(attributeText_.data() + attributeOffsets_[i],
                                     attributeOffsets_[i + 1] - attributeOffsets_[i] - 1) ==
                    attribute)
                    throw Malformed{};
            attributeOffsets_.push_back(attributeText_.size());
            attributeText_.append(attribute);
            attributeText_ += '\0';
            skipSpace();
            if (at(p_) != '=') throw Malformed{};
            ++p_;
            skipSpace();
            attributeOffsets_.push_back(attributeText_.size());
            attributeValue();
        }
        bool empty = *p_ == '/';
        if (empty) {
            ++p_;
            if (at(p_) != '>') throw Malformed{};
        }
        ++p_;
        // Counts this element too, empty or not: with maxDepth 64, the 64th level passes and the
        // 65th is refused before the handler hears of it.
        if (open_.size() + 1 > maxDepth_) throw Malformed{};
        attributes_.clear();
        // Pointers are taken only now that the buffer has stopped growing; any taken earlier could
        // dangle after a reallocation.
        for (size_t offset : attributeOffsets_)
            attributes_.push_back(attributeText_.data() + offset);
        attributes_.push_back(nullptr);
        rootSeen_ = true;
        open_.push_back(n);
        handler_.startElement(localName(n), attributes_.data());
        if (empty) {
            open_.pop_back();
            handler_.endElement(localName(n));
        }
    }

    const char* p_;
    const char* begin_;
    const char* end_;
    XmlHandler& handler_;
    size_t maxDepth_;
    // Stays true after the root closes, which is how a second root is told from the first.
    bool rootSeen_ = false;
    // Names of the open elements, outermost first, with prefixes; they view the input text, which
    // must outlive the scan.
    std::vector<std::string_view> open_;
    std::string scratch_;
    std::string attributeText_;
    std::vector<size_t> attributeOffsets_;
    std::vector<const char*> attributes_;
};

}  // namespace

bool scanXml(std::string_view text, XmlHandler& handler, size_t maxDepth) {
    try {
        Scanner(text, handler, maxDepth).run();
        return true;
    } catch (const Malformed&) {
        return false;
    }
}

}  // namespace medora
