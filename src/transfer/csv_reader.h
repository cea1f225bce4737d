#pragma once
// Reading delimited text: the delimiter is guessed from the first lines, then the text is split
// into rows of cells with double-quote quoting. Rows whose cells are all blank are left out.
//
//   TextRows rows = parseCsv(decodeText(bytes));   // throws ImportError past the row limit

#include <cstddef>
#include <string_view>

#include "transfer/text_rows.h"

namespace medora {

// Header plus 200000 data rows.
constexpr size_t kMaxImportRows = 200000;

// ",", ";" or tab: the one counted most often outside quotes in the first 8 lines; ties go to
// the earlier of that order.
char detectDelimiter(std::string_view text);

// Throws ImportError "The file has more than 200000 rows." when more than 200001 rows hold text.
TextRows parseCsv(std::string_view text);
TextRows parseCsv(std::string_view text, char delimiter);

}  // namespace medora
