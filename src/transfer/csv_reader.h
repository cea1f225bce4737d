#pragma once
// Reading delimited text: the delimiter is guessed from the first lines, then the text is split
// into rows of cells with double-quote quoting. Rows whose cells are all blank are left out.
//
//   TextRows rows = parseCsv(decodeText(bytes));   // throws ImportError past the row limit

#include <cstddef>
#include <string>
#include <string_view>

#include "transfer/text_rows.h"

namespace medora {

// Header plus 200000 data rows.
constexpr size_t kMaxImportRows = 200000;

// ",", ";" or tab: the one counted most often outside quotes in the first 8 lines; ties go to
// the earlier of that order.
char detectDelimiter(std::string_view text);

// Cells as written, or with white space trimmed at both ends (as trimView does).
enum class CsvCells { AsWritten, Trimmed };

// Throws ImportError "The file has more than 200000 rows." when more than 200001 rows hold text.
// The text becomes the rows' arena (cells point into it), so pass it moved where it is not
// needed afterwards.
TextRows parseCsv(std::string text, CsvCells cells = CsvCells::AsWritten);
TextRows parseCsv(std::string text, char delimiter, CsvCells cells = CsvCells::AsWritten);

}  // namespace medora
