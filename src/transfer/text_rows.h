#pragma once
// Rows of text cells as a reader produced them, stored flat: one text arena and one cell list
// for all rows. Cells that are empty are not stored, so a row such as "a,,,,,,b" or a sheet row
// whose only cell sits at column XFD costs memory for its filled cells only.
//
//   TextRows rows;
//   rows.addCell(0, "Name");
//   rows.addCell(2, "Phone");
//   rows.endRow();             // row 0: "Name", "", "Phone"
//   rows.cell(0, 1);           // ""

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace medora {

class TextRows {
public:
    size_t size() const { return rows_.size() - firstRow_; }
    bool empty() const { return size() == 0; }
    // Columns from 0 to the highest column the row mentions (filled or not).
    size_t width(size_t row) const { return rows_[firstRow_ + row].width; }
    // The text at (row, column); empty when nothing filled it.
    std::string_view cell(size_t row, size_t column) const {
        const Row& r = rows_[firstRow_ + row];
        // Most rows fill every column, so the cell is usually at its own column's place.
        if (column < r.cellCount) {
            const Cell& c = cells_[r.firstCell + column];
            if (c.column == column) return std::string_view(text_.data() + c.offset, c.length);
        }
        return cellElsewhere(r, column);
    }
    // The row as a plain list of width() texts.
    std::vector<std::string> row(size_t row) const;
    std::vector<std::vector<std::string>> toLists() const;
    // Total bytes of cell text held.
    size_t textBytes() const { return text_.size(); }

    // Building. Cells of the open row may come in any column order; a later cell at the same
    // column replaces the earlier one. Columns must stay below 2^32.
    void addCell(size_t column, std::string_view text);
    // Marks the column as part of the row without giving it text.
    void touchColumn(size_t column);
    // Direct access for readers that write a cell's text in pieces: append to text(), then
    // commitCell with the offset where the cell began.
    std::string& text() { return text_; }
    void commitCell(size_t column, size_t textStart);
    bool openRowIsBlank() const;
    size_t openRowCells() const { return cells_.size() - rowStart_; }
    void endRow();
    void discardRow();
    void reserve(size_t rows, size_t cells, size_t textBytes);

    // For readers that put their whole input into text() first: cells are spans of it, given
    // in ascending column order, and closeRow ends the row at the given width.
    void addSpan(size_t column, size_t offset, size_t length) {
        cells_.push_back(
            Cell{static_cast<uint32_t>(column), static_cast<uint32_t>(length), offset});
    }
    void closeRow(size_t width) {
        rows_.push_back(Row{rowStart_, static_cast<uint32_t>(cells_.size() - rowStart_),
                            static_cast<uint32_t>(width)});
        rowStart_ = cells_.size();
        rowTextStart_ = text_.size();
    }
    // Forgets the spans added since the last row; the text stays.
    void dropOpenSpans() { cells_.resize(rowStart_); }

    // Trims white space at both ends of every cell, in place.
    void trimCells();
    // Forgets row 0 (a header that has been read); its text stays in the arena.
    void dropFirstRow();

private:
    struct Cell {
        uint32_t column;
        uint32_t length;
        size_t offset;
    };
    struct Row {
        size_t firstCell;
        uint32_t cellCount;
        uint32_t width;
    };
    std::string_view cellElsewhere(const Row& r, size_t column) const;

    std::string text_;
    std::vector<Cell> cells_;
    std::vector<Row> rows_;
    size_t rowStart_ = 0;      // first cell of the open row
    size_t rowTextStart_ = 0;  // where the open row's text begins
    size_t openWidth_ = 0;
    bool openSorted_ = true;
    size_t firstRow_ = 0;  // rows before it were dropped
};

}  // namespace medora
