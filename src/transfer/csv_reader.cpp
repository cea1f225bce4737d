#include "transfer/csv_reader.h"

#include <algorithm>
#include <cstring>

#include "core/value.h"
#include "transfer/import_error.h"

namespace medora {

char detectDelimiter(std::string_view text) {
    size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' && ++lines == 8) break;
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') ++i;
            else inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (c == ',') ++counts[0];
            else if (c == ';') ++counts[1];
            else if (c == '\t') ++counts[2];
        }
    }
    static const char candidates[3] = {',', ';', '\t'};
    size_t best = 0;
    for (size_t k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return candidates[best];
}

TextRows parseCsv(std::string_view text) { return parseCsv(text, detectDelimiter(text)); }

TextRows parseCsv(std::string_view text, char delimiter) {
    TextRows rows;
    {
        // Cell text can only shrink while unquoting, so the arena never outgrows the input;
        // cells and rows are estimated from the first 64 KiB, so the lists rarely regrow.
        std::string_view sample = text.substr(0, 65536);
        size_t breaks = 1, fields = 1;
        for (char c : sample) {
            breaks += c == '\n';
            fields += c == '\n' || c == delimiter;
        }
        double scale = static_cast<double>(text.size()) / static_cast<double>(std::max<size_t>(sample.size(), 1));
        rows.reserve(static_cast<size_t>(breaks * scale * 1.05) + 1, static_cast<size_t>(fields * scale * 1.05) + 1,
                     text.size());
    }
    std::string& arena = rows.text();
    size_t taken = 0;
    size_t column = 0;
    size_t fieldStart = arena.size();
    bool inQuotes = false;
    const char* p = text.data();
    const char* end = p + text.size();

    // Byte classes outside quotes: 1 = ends a field or row or opens quotes.
    bool special[256] = {};
    special[static_cast<unsigned char>(delimiter)] = true;
    special[static_cast<unsigned char>('\n')] = true;
    special[static_cast<unsigned char>('"')] = true;

    auto endField = [&] {
        rows.commitCell(column, fieldStart);
        ++column;
        fieldStart = arena.size();
    };
    auto endRow = [&] {
        if (arena.size() > fieldStart && arena.back() == '\r') arena.pop_back();
        rows.commitCell(column, fieldStart);
        if (rows.openRowIsBlank()) {
            rows.discardRow();
        } else {
            if (taken == kMaxImportRows + 1) throw ImportError("The file has more than 200000 rows.");
            rows.endRow();
            ++taken;
        }
        column = 0;
        fieldStart = arena.size();
    };

    while (p < end) {
        if (inQuotes) {
            const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
            if (!q) {
                arena.append(p, end);
                p = end;
                break;
            }
            arena.append(p, q);
            if (q + 1 < end && q[1] == '"') {
                arena += '"';
                p = q + 2;
            } else {
                inQuotes = false;
                p = q + 1;
            }
            continue;
        }
        const char* q = p;
        while (q < end && !special[static_cast<unsigned char>(*q)]) ++q;
        arena.append(p, q);
        if (q == end) {
            p = end;
            break;
        }
        char c = *q;
        p = q + 1;
        if (c == '"') inQuotes = true;
        else if (c == '\n') endRow();
        else endField();
    }
    endRow();
    return rows;
}

}  // namespace medora
