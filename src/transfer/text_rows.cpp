/*
 * Builds rows in a shared text arena and finds their cells again. Text is appended first,
 * commitCell records its span, and endRow closes the row, sorting its cells when they came out of
 * order and dropping replaced ones. Lookup depends on that order, since it searches a row's cells
 * by column. Cells refer to text by offset, so the arena may grow without breaking them, while
 * views handed out earlier may not survive such growth.
 */
#include "transfer/text_rows.h"

#include <algorithm>

#include "base/value.h"

namespace medora {

std::string_view TextRows::cellElsewhere(const Row& r, size_t column) const {
    auto first = cells_.begin() + static_cast<std::ptrdiff_t>(r.firstCell);
    auto last = first + r.cellCount;
    auto it = std::lower_bound(first, last, column,
                               [](const Cell& c, size_t col) { return c.column < col; });
    // Row "a,,b" stores columns 0 and 2: column 2 is found here, while a search for column 1 lands
    // on the cell for 2 and comes back empty.
    if (it == last || it->column != column) return {};
    return std::string_view(text_).substr(it->offset, it->length);
}

std::vector<std::string> TextRows::row(size_t row) const {
    const Row& r = rows_[firstRow_ + row];
    std::vector<std::string> out(r.width);
    for (size_t i = r.firstCell; i < r.firstCell + r.cellCount; ++i)
        out[cells_[i].column].assign(text_, cells_[i].offset, cells_[i].length);
    return out;
}

std::vector<std::vector<std::string>> TextRows::toLists() const {
    std::vector<std::vector<std::string>> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i) out.push_back(row(i));
    return out;
}

void TextRows::touchColumn(size_t column) {
    openWidth_ = std::max(openWidth_, column + 1);
}

void TextRows::commitCell(size_t column, size_t textStart) {
    touchColumn(column);
    size_t length = text_.size() - textStart;
    if (length == 0) return;
    // An equal column counts as unsorted too, which makes endRow remove the duplicate.
    if (cells_.size() > rowStart_ && cells_.back().column >= column) openSorted_ = false;
    cells_.push_back(Cell{static_cast<uint32_t>(column), static_cast<uint32_t>(length), textStart});
}

void TextRows::addCell(size_t column, std::string_view text) {
    size_t start = text_.size();
    text_.append(text);
    commitCell(column, start);
}

bool TextRows::openRowIsBlank() const {
    for (size_t i = rowStart_; i < cells_.size(); ++i)
        if (!trimView(std::string_view(text_).substr(cells_[i].offset, cells_[i].length)).empty())
            return false;
    return true;
}

void TextRows::endRow() {
    auto first = cells_.begin() + static_cast<std::ptrdiff_t>(rowStart_);
    if (!openSorted_) {
        // Keep the last cell written at each column.
        std::stable_sort(first, cells_.end(),
                         [](const Cell& a, const Cell& b) { return a.column < b.column; });
        auto out = first;
        for (auto it = first; it != cells_.end(); ++it) {
            // The stable sort left equal columns in the order written: 2, 0, 2 is now 0, 2, 2 and
            // the first 2 is skipped.
            if (it + 1 != cells_.end() && (it + 1)->column == it->column) continue;
            *out++ = *it;
        }
        cells_.erase(out, cells_.end());
    }
    rows_.push_back(Row{rowStart_, static_cast<uint32_t>(cells_.size() - rowStart_),
                        static_cast<uint32_t>(openWidth_)});
    rowStart_ = cells_.size();
    rowTextStart_ = text_.size();
    openWidth_ = 0;
    openSorted_ = true;
}

void TextRows::discardRow() {
    // Takes back the text as well as the cells, so discarded rows do not fill the arena.
    text_.resize(rowTextStart_);
    cells_.resize(rowStart_);
    openWidth_ = 0;
    openSorted_ = true;
}

void TextRows::reserve(size_t rows, size_t cells, size_t textBytes) {
    rows_.reserve(rows);
    cells_.reserve(cells);
    text_.reserve(textBytes);
}

void TextRows::dropFirstRow() {
    // Later row numbers count from firstRow_, so the old row 1 becomes row 0.
    if (!empty()) ++firstRow_;
}

void TextRows::trimCells() {
    std::string_view all(text_);
    for (Cell& c : cells_) {
        std::string_view t = trimView(all.substr(c.offset, c.length));
        c.offset = static_cast<size_t>(t.data() - all.data());
        c.length = static_cast<uint32_t>(t.size());
    }
}

}  // namespace medora
