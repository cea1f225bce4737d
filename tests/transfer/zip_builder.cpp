/*
 * Lays out ZIP archives in memory: the local header and data of each entry, then the central
 * directory, then the end record. ZipBuilder collects entries through add(), and build() encodes
 * them without changing the builder. Overridden sizes, offsets and counts change just the numbers
 * written, while the bytes stay where they are. buildWorkbook() sends a set of XML parts through
 * the same builder, and sheetXml() and inlineCell() make the worksheet text for it.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace medora::testing {

namespace {

// Low byte first, whatever the byte order of the machine.
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

// Low half first, so 0x04034b50 goes out as the bytes 50 4B 03 04.
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// rawData wins over the method. Without it, a method other than 8 writes the plain bytes. build()
// and localOffsetOf() both measure entries through here, which keeps their offsets equal.
std::string entryData(const ZipEntrySpec& e) {
    if (e.rawData) return *e.rawData;
    return e.method == 8 ? deflateRaw(e.data) : e.data;
}

}  // namespace

std::string deflateRaw(const std::string& bytes, int level) {
    z_stream zs{};
    // Negative window bits make zlib leave out its own header and trailer.
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The bound is room enough for a single deflate() call to finish.
    std::string out(deflateBound(&zs, bytes.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int ret = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    // Released before the result is checked, so the throw below does not leak the stream.
    deflateEnd(&zs);
    if (ret != Z_STREAM_END) throw std::runtime_error("deflate");
    return out;
}

ZipBuilder& ZipBuilder::add(ZipEntrySpec entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

ZipBuilder& ZipBuilder::add(std::string name, std::string data, uint16_t method) {
    ZipEntrySpec e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    return add(std::move(e));
}

// Sums 30 fixed header bytes, the name and the written data of the entries before index: a 5-byte
// name with 10 stored bytes puts the next entry at 45. The index must not exceed the number of
// entries; localOffset overrides play no part.
uint32_t ZipBuilder::localOffsetOf(size_t index) const {
    uint32_t offset = 0;
    for (size_t i = 0; i < index; ++i)
        offset +=
            static_cast<uint32_t>(30 + entries_[i].name.size() + entryData(entries_[i]).size());
    return offset;
}

std::string ZipBuilder::build() const {
    std::string out;
    std::vector<uint32_t> offsets;
    std::vector<std::string> datas;
    for (const ZipEntrySpec& e : entries_) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        std::string data = entryData(e);
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);  // time, date
        // The checksum covers the uncompressed data, also when rawData replaces the bytes written.
        put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size()))));
        put32(out, static_cast<uint32_t>(data.size()));
        put32(out, e.declaredSize.value_or(static_cast<uint32_t>(e.data.size())));
        put16(out, static_cast<uint16_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += data;
        // Kept so that the directory can state the same compressed size without compressing again.
        datas.push_back(std::move(data));
    }
    uint32_t directory = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const ZipEntrySpec& e = entries_[i];
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);
        put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size()))));
        put32(out, static_cast<uint32_t>(datas[i].size()));
        put32(out, e.declaredSize.value_or(static_cast<uint32_t>(e.data.size())));
        put16(out, static_cast<uint16_t>(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        // An override makes this directory entry point elsewhere, while its own local header stays
        // in place.
        put32(out, e.localOffset.value_or(offsets[i]));
        out += e.name;
    }
    uint32_t directorySize = static_cast<uint32_t>(out.size()) - directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The announced count goes into both count fields; the directory still lists the real entries.
    uint16_t count = announcedEntries.value_or(static_cast<uint16_t>(entries_.size()));
    put16(out, count);
    put16(out, count);
    put32(out, directorySize);
    put32(out, directoryOffset.value_or(directory));
    put16(out, 0);
    return out;
}

// An optional part without a value gets no entry at all, which differs from an entry with empty
// content.
std::string buildWorkbook(const WorkbookParts& parts, uint16_t method) {
    ZipBuilder zip;
    zip.add("xl/workbook.xml", parts.workbook, method);
    if (parts.rels) zip.add("xl/_rels/workbook.xml.rels", *parts.rels, method);
    if (parts.sharedStrings) zip.add("xl/sharedStrings.xml", *parts.sharedStrings, method);
    if (parts.styles) zip.add("xl/styles.xml", *parts.styles, method);
    zip.add(parts.sheetPath, parts.sheet, method);
    return zip.build();
}

std::string sheetXml(const std::vector<std::string>& rows) {
    std::string xml =
        "<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (const std::string& row : rows) xml += "<row>" + row + "</row>";
    return xml + "</sheetData></worksheet>";
}

// The text goes in unescaped, so a caller has to pass references for markup characters.
std::string inlineCell(const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

}  // namespace medora::testing
