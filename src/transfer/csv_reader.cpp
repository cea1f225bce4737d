#include "transfer/csv_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/value.h"
#include "platform/byte_masks.h"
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
        : rows_(rows), base_(rows.text().data()), size_(rows.text().size()), delimiter_(delimiter),
          trim_(cells == CsvCells::Trimmed) {}

    void run() {
        uint64_t insideCarry = 0;
        ptrdiff_t lastQuote = -1;
        for (size_t block = 0; block < size_; block += 64) {
            ByteMasks m;
            size_t left = size_ - block;
            if (left >= 64) {
                m = maskBytes(base_ + block, '"', delimiter_, '\n');
            } else {
                char tail[64] = {};
                std::memcpy(tail, base_ + block, left);
                m = maskBytes(tail, '"', delimiter_, '\n');
                uint64_t keep = (uint64_t{1} << left) - 1;
                m.first &= keep;
                m.second &= keep;
                m.third &= keep;
            }
            uint64_t inside = prefixXor(m.first) ^ insideCarry;
            insideCarry = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
            uint64_t ends = ((m.second & ~m.first) | m.third) & ~inside;
            while (ends) {
                int bit = std::countr_zero(ends);
                uint64_t before = m.first & ((uint64_t{1} << bit) - 1);
                ptrdiff_t quote = before ? static_cast<ptrdiff_t>(block) + 63 - std::countl_zero(before) : lastQuote;
                endField(block + static_cast<size_t>(bit), (m.third >> bit) & 1,
                         quote >= static_cast<ptrdiff_t>(fieldStart_));
                ends &= ends - 1;
            }
            if (m.first) lastQuote = static_cast<ptrdiff_t>(block) + 63 - std::countl_zero(m.first);
        }
        endField(size_, true, lastQuote >= static_cast<ptrdiff_t>(fieldStart_));
    }

private:
    void endField(size_t end, bool rowEnds, bool quoted) {
        size_t offset = fieldStart_, length = end - fieldStart_;
        if (quoted) {
            Span s = unquote(base_ + offset, length);
            offset += s.offset;
            length = s.length;
        }
        if (rowEnds && length > 0 && base_[offset + length - 1] == '\r') --length;
        if (length > 0) {
            std::string_view text = trimCellText(std::string_view(base_ + offset, length));
            rowHasText_ |= !text.empty();
            if (trim_) {
                offset = static_cast<size_t>(text.data() - base_);
                length = text.size();
            }
            if (length > 0) rows_.addSpan(column_, offset, length);
        }
        ++column_;
        fieldStart_ = end + 1;
        if (rowEnds) {
            if (rowHasText_) {
                if (taken_ == kMaxImportRows + 1) throw ImportError("The file has more than 200000 rows.");
                rows_.closeRow(column_);
                ++taken_;
            } else {
                rows_.dropOpenSpans();
            }
            column_ = 0;
            rowHasText_ = false;
        }
    }

    TextRows& rows_;
    char* base_;
    size_t size_;
    char delimiter_;
    bool trim_;
    size_t fieldStart_ = 0;
    size_t column_ = 0;
    size_t taken_ = 0;
    bool rowHasText_ = false;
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
        double scale = static_cast<double>(text.size()) / static_cast<double>(std::max<size_t>(sample.size(), 1));
        rows.reserve(static_cast<size_t>(breaks * scale * 1.05) + 1, static_cast<size_t>(fields * scale * 1.05) + 1, 0);
    }
    rows.text() = std::move(text);
    CsvSplitter(rows, delimiter, cells).run();
    return rows;
}

}  // namespace medora
