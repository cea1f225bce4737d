// Feeds arbitrary bytes through the text import: decoding, delimiter detection, CSV parsing
// and header naming. Only ImportError may come out; every cell must be readable, cells trimmed
// while splitting must equal the untrimmed cells trimmed afterwards, and a file read from owned
// bytes must give what it gives read from a view.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/value.h"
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
    // Reading from a view and from owned bytes (whose memory the text may take) agree.
    std::string viewRefusal, ownedRefusal;
    std::optional<medora::ImportSheet> fromView, fromOwned;
    try {
        fromView = medora::readImportFile(bytes, "fuzz.csv");
    } catch (const medora::ImportError& e) {
        viewRefusal = e.what();
    }
    try {
        fromOwned = medora::readImportBytes(std::string(bytes), "fuzz.csv");
    } catch (const medora::ImportError& e) {
        ownedRefusal = e.what();
    }
    if (viewRefusal != ownedRefusal || fromView.has_value() != fromOwned.has_value())
        __builtin_trap();
    if (fromView) {
        if (fromView->headers != fromOwned->headers ||
            fromView->rowCount() != fromOwned->rowCount())
            __builtin_trap();
        for (size_t r = 0; r < fromView->rowCount(); ++r)
            for (size_t c = 0; c < fromView->headers.size(); ++c)
                if (fromView->cell(r, c) != fromOwned->cell(r, c)) __builtin_trap();
    }
    return 0;
}
