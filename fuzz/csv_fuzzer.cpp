// Feeds arbitrary bytes through the text import: decoding, delimiter detection, CSV parsing
// and header naming. Only ImportError may come out; every cell must be readable.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transfer/csv_reader.h"
#include "transfer/import_error.h"
#include "transfer/import_sheet.h"
#include "transfer/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = medora::decodeText(bytes);
    if (!medora::isValidUtf8(text)) __builtin_trap();
    medora::detectDelimiter(text);
    try {
        medora::ImportSheet sheet = medora::readImportFile(bytes, "fuzz.csv");
        size_t cells = 0;
        for (size_t r = 0; r < sheet.rowCount(); ++r)
            for (size_t c = 0; c < sheet.headers.size(); ++c) cells += sheet.cell(r, c).size();
        (void)cells;
    } catch (const medora::ImportError&) {
    }
    return 0;
}
