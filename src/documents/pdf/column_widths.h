#pragma once
// Column widths of a table that fills a given width: each column as wide as its widest text on
// one line, all stretched in proportion when there is room to spare; when there is not, each
// column keeps at least its widest word and the rest is shared by how much more each wants.
// When even the words do not fit, the longest words are broken: the columns that want the most
// are cut down to one common width, never below what must stay whole (an amount, a date) nor
// below `narrowest`, while every other column keeps its widest word.

#include <vector>

#include "documents/pdf/text_block.h"

namespace medora::pdf {

// `needs` per column, widths already including the cells' inner spacing.
std::vector<double> columnWidths(const std::vector<TextWidths>& needs, double total,
                                 double narrowest);

}  // namespace medora::pdf
