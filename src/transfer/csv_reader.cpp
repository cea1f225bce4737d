#include "transfer/csv_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/byte_masks.h"
#include "base/value.h"
#include "transfer/import_error.h"
#include "transfer/import_sheet.h"

namespace medora {

char detectDelimiter(std::string_view text) {
    size_t counts[3] = {0, 0, 0};
    bool inQuotes = false;
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' && ++lines == 8) break;
        if (c == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"')
                ++i;
            else
                inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (c == ',')
                ++counts[0];
            else if (c == ';')
                ++counts[1];
            else if (c == '\t')
                ++counts[2];
        }
    }
    static const char candidates[3] = {',', ';', '\t'};
    size_t best = 0;
    for (size_t k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return candidates[best];
}

TextRows parseCsv(std::string text, CsvCells cells) {
    char delimiter = detectDelimiter(text);
    return parseCsv(std::move(text), delimiter, cells);
}

namespace {

struct Span {
    size_t offset;
    size_t length;
};

// Unquotes, in place, a field that holds at least one '"': a quote opens or closes quoting
// wherever it stands, and inside quotes a doubled one stands for itself. The text can only
// shrink, so it is written over the field's own bytes; returns where it ended up.
Span unquote(char* p, size_t n) {
    if (n >= 2 && p[0] == '"' && std::memchr(p + 1, '"', n - 1) == p + n - 1) return {1, n - 2};
    size_t out = 0, i = 0;
    bool inQuotes = false;
    while (i < n) {
        auto q = static_cast<const char*>(std::memchr(p + i, '"', n - i));
        size_t k = q ? static_cast<size_t>(q - p) : n;
        if (k > i && out != i) std::memmove(p + out, p + i, k - i);
        out += k - i;
        if (!q) break;
        if (inQuotes && k + 1 < n && p[k + 1] == '"') {
            p[out++] = '"';
            i = k + 2;
        } else {
            inQuotes = !inQuotes;
            i = k + 1;
        }
    }
    return {0, out};
}

// Splits the text held by the rows, 64 bytes at a time: quotes, delimiters and line breaks are
// found as bit masks, and a running parity of the quotes tells which of them lie inside quotes.
class CsvSplitter {
public:
    CsvSplitter(TextRows& rows, char delimiter, CsvCells cells)
        : rows_(rows), delimiter_(delimiter), trim_(cells == CsvCells::Trimmed) {}

    void run() {
        char* const base = rows_.text().data();
        const size_t size = rows_.text().size();
        size_t fieldStart = 0, column = 0;
        bool rowHasText = false;
        bool openFieldQuoted = false;  // a quote in an earlier block belongs to the open field
        uint64_t insideCarry = 0;

        auto field = [&](size_t end, bool rowEnds, bool quoted) {
            // Cells past the last column a sheet can hold are never built: a header row of
            // millions of commas costs no memory.
            const bool kept = column < kMaxImportColumns;
            size_t offset = fieldStart, length = end - fieldStart;
            if (quoted) [[unlikely]] {
                Span s = unquote(base + offset, length);
                offset += s.offset;
                length = s.length;
            }
            if (rowEnds && length > 0 && base[offset + length - 1] == '\r') --length;
            if (kept && length > 0) {
                if (detail::kTrimBytes.front[static_cast<unsigned char>(base[offset])] |
                    detail::kTrimBytes.back[static_cast<unsigned char>(base[offset + length - 1])])
                    [[unlikely]] {
                    Span t = trimmed(base, offset, length);
                    rowHasText |= t.length > 0;
                    if (trim_) offset = t.offset, length = t.length;
                } else {
                    rowHasText = true;
                }
                if (length > 0) rows_.addSpan(column, offset, length);
            }
            ++column;
            fieldStart = end + 1;
            if (rowEnds) {
                endRow(std::min(column, kMaxImportColumns), rowHasText);
                column = 0;
                rowHasText = false;
            }
        };

        // The last block is shorter than 64 bytes (empty when the size is a multiple of 64) and
        // gets a line break just past the text, so the last field and row end in the one loop.
        for (size_t block = 0;; block += 64) {
            size_t left = size - block;
            bool last = left < 64;
            ByteMasks m;
            if (!last) {
                m = maskBytes(base + block, '"', delimiter_, '\n');
            } else {
                char tail[64] = {};
                std::memcpy(tail, base + block, left);
                m = maskBytes(tail, '"', delimiter_, '\n');
                uint64_t keep = (uint64_t{1} << left) - 1;
                m.first &= keep;
                m.second &= keep;
                m.third = (m.third & keep) | (uint64_t{1} << left);
            }
            uint64_t inside = prefixXor(m.first) ^ insideCarry;
            insideCarry = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
            uint64_t ends = ((m.second & ~m.first) | m.third) & ~inside;
            if (last) ends |= uint64_t{1} << left;  // even when the text ends inside quotes
            uint64_t quotes = m.first;              // those not yet given to a field
            while (ends) {
                uint64_t upTo = ends ^ (ends - 1);  // bits up to and including this end
                int bit = std::countr_zero(ends);
                bool quoted = openFieldQuoted || (quotes & upTo) != 0;
                quotes &= ~upTo;
                openFieldQuoted = false;
                field(block + static_cast<size_t>(bit), (m.third >> bit) & 1, quoted);
                ends &= ends - 1;
            }
            if (last) break;
            openFieldQuoted |= quotes != 0;
        }
    }

private:
    static Span trimmed(const char* base, size_t offset, size_t length) {
        std::string_view t = trimView(std::string_view(base + offset, length));
        return {static_cast<size_t>(t.data() - base), t.size()};
    }

    void endRow(size_t width, bool hasText) {
        if (!hasText) {
            rows_.dropOpenSpans();
            return;
        }
        if (taken_ == kMaxImportRows + 1) throw ImportError("The file has more than 200000 rows.");
        rows_.closeRow(width);
        ++taken_;
    }

    TextRows& rows_;
    char delimiter_;
    bool trim_;
    size_t taken_ = 0;
};

}  // namespace

TextRows parseCsv(std::string text, char delimiter, CsvCells cells) {
    TextRows rows;
    {
        // Cells and rows are estimated from the first 64 KiB, so the lists rarely regrow.
        std::string_view sample = std::string_view(text).substr(0, 65536);
        size_t breaks = 1, fields = 1;
        for (char c : sample) {
            breaks += c == '\n';
            fields += c == '\n' || c == delimiter;
        }
        double scale = static_cast<double>(text.size()) /
                       static_cast<double>(std::max<size_t>(sample.size(), 1));
        rows.reserve(static_cast<size_t>(breaks * scale * 1.05) + 1,
                     static_cast<size_t>(fields * scale * 1.05) + 1, 0);
    }
    rows.text() = std::move(text);
    CsvSplitter(rows, delimiter, cells).run();
    return rows;
}

}  // namespace medora
