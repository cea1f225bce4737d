// Feeds arbitrary bytes through the text import: decoding, delimiter detection, CSV parsing
// and header naming. Only ImportError may come out; every cell must be readable, and cells
// trimmed while splitting must equal the untrimmed cells trimmed afterwards.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/value.h"
#include "transfer/csv_reader.h"
#include "transfer/import_error.h"
#include "transfer/import_sheet.h"
#include "transfer/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = medora::decodeText(bytes);
    if (!medora::isValidUtf8(text)) __builtin_trap();
    char delimiter = medora::detectDelimiter(text);
    // Trimming while splitting must match splitting and then trimming.
    try {
        medora::TextRows plain = medora::parseCsv(text, delimiter);
        medora::TextRows trimmed = medora::parseCsv(text, delimiter, medora::CsvCells::Trimmed);
        if (plain.size() != trimmed.size()) __builtin_trap();
        for (size_t r = 0; r < plain.size(); ++r) {
            if (plain.width(r) != trimmed.width(r)) __builtin_trap();
            for (size_t c = 0; c < plain.width(r); ++c)
                if (medora::trimView(plain.cell(r, c)) != trimmed.cell(r, c)) __builtin_trap();
        }
    } catch (const medora::ImportError&) {
    }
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
