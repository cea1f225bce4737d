// Feeds arbitrary bytes to the XLSX reader: the ZIP directory walk, inflating, the XML parts
// and the cell rules. Only ImportError may come out, and the rows must be readable.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer/import_error.h"
#include "transfer/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        medora::TextRows rows = medora::readXlsxRows(bytes);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows.width(r) > 16384) __builtin_trap();
            rows.cell(r, 0);
        }
    } catch (const medora::ImportError&) {
    }
    return 0;
}
