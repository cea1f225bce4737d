#pragma once
// Builds ZIP archives byte by byte for the XLSX tests, including broken and hostile ones:
// every header field can be overridden after the entries are laid out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace medora::testing {

// Raw DEFLATE (no zlib header) of the bytes, as ZIP method 8 stores them.
std::string deflateRaw(const std::string& bytes, int level = 9);

struct ZipEntrySpec {
    std::string name;
    std::string data;     // the uncompressed bytes
    uint16_t method = 8;  // 0 stored, 8 deflated
    uint16_t flags = 0;
    std::optional<std::string> rawData;    // bytes written as the entry's data instead
    std::optional<uint32_t> declaredSize;  // instead of data.size()
    std::optional<uint32_t> localOffset;   // point at another entry's local header
};

class ZipBuilder {
public:
    ZipBuilder& add(ZipEntrySpec entry);
    ZipBuilder& add(std::string name, std::string data, uint16_t method = 8);
    // The entry count the end record announces, instead of the real one.
    std::optional<uint16_t> announcedEntries;
    std::optional<uint32_t> directoryOffset;
    std::string build() const;
    // The local header offset the n-th entry gets.
    uint32_t localOffsetOf(size_t index) const;

private:
    std::vector<ZipEntrySpec> entries_;
};

// A minimal valid workbook: workbook, relationships, optional shared strings and styles, and
// the given worksheet XML at xl/worksheets/sheet1.xml.
struct WorkbookParts {
    std::string workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" "
        "r:id=\"rId1\"/></sheets></workbook>";
    std::optional<std::string> rels =
        "<Relationships><Relationship Id=\"rId1\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    std::optional<std::string> sharedStrings;
    std::optional<std::string> styles;
    std::string sheet = "<worksheet><sheetData/></worksheet>";
    std::string sheetPath = "xl/worksheets/sheet1.xml";
};
std::string buildWorkbook(const WorkbookParts& parts, uint16_t method = 8);

// A worksheet from rows of <c> elements: sheetXml({"<c r=\"A1\" t=\"inlineStr\">..."}).
std::string sheetXml(const std::vector<std::string>& rows);
std::string inlineCell(const std::string& ref, const std::string& text);

}  // namespace medora::testing
