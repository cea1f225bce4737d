#include "transfer/xml_part.h"

#include <cstring>

#include "transfer/import_error.h"
#include "transfer/text_decoding.h"
#include "transfer/xml_scanner.h"

namespace medora {

const char* findAttribute(const char** attributes, std::string_view name) {
    // Compared as it is read: a cell's few short names are not worth measuring first.
    auto same = [&](const char* written) {
        for (char c : name)
            if (*written++ != c) return false;
        return *written == '\0';
    };
    for (const char** a = attributes; *a; a += 2)
        if (same(a[0])) return a[1];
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
    // Every tag begins with '<', but a declaration with "<!", and '!' is rare in a workbook.
    for (const char* p = begin; p < end;) {
        auto q = static_cast<const char*>(std::memchr(p, '!', static_cast<size_t>(end - p)));
        if (!q) break;
        p = q + 1;
        if (q == begin || q[-1] != '<') continue;
        size_t at = static_cast<size_t>(q - 1 - begin);
        if (matchesLower(at, "<!doctype") || matchesLower(at, "<!entity")) return true;
    }
    return false;
}

namespace {

// Workbook parts nest a handful of elements; a part nested deeper is hostile.
constexpr size_t kMaxXmlDepth = 64;

}  // namespace

void parseXmlPart(std::string bytes, const char* description, XmlHandler& handler) {
    if (!isValidUtf8(bytes)) bytes = decodeUtf8Lenient(bytes);
    if (hasXmlDeclarations(bytes))
        throw ImportError("The XLSX file contains unsupported XML declarations.");
    std::string_view text(bytes);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!scanXml(text, handler, kMaxXmlDepth))
        throw ImportError(std::string("The XLSX file contains invalid ") + description + ".");
}

}  // namespace medora
