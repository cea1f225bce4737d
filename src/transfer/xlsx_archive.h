#pragma once
// The ZIP container of an XLSX workbook, read by ourselves with hard limits so that a hostile or
// damaged file cannot exhaust memory: at most 4096 entries, 32 MiB declared or produced per
// entry, 64 MiB declared in all and 64 MiB produced by all reads of one file. Every refusal is
// an ImportError with the sentence to show.
//
//   XlsxArchive zip(bytes);                        // walks the central directory
//   std::optional<std::string> xml = zip.read("xl/workbook.xml");

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace medora {

struct XlsxEntry {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t localHeaderOffset = 0;
    uint32_t declaredSize = 0;  // only a hint for reserving memory; never trusted
};

class XlsxArchive {
public:
    static constexpr size_t kMaxEntries = 4096;
    static constexpr uint64_t kMaxEntryBytes = 33554432;  // 32 MiB
    static constexpr uint64_t kMaxTotalBytes = 67108864;  // 64 MiB

    // Keeps a view of bytes, which must outlive the archive.
    explicit XlsxArchive(std::string_view bytes);

    bool contains(const std::string& name) const { return entries_.count(name) != 0; }
    size_t entryCount() const { return entries_.size(); }
    // The entry's bytes, or nothing when there is no such entry.
    std::optional<std::string> read(const std::string& name);
    uint64_t producedBytes() const { return produced_; }

private:
    std::string inflateEntry(std::string_view data, const XlsxEntry& entry) const;

    std::string_view bytes_;
    std::unordered_map<std::string, XlsxEntry> entries_;
    uint64_t produced_ = 0;
};

// "/xl/./worksheets//../sheet1.xml" → "xl/sheet1.xml": leading slashes, empty and "." segments
// go, ".." removes the segment before it. Backslashes are ordinary characters.
std::string normaliseEntryName(std::string_view name);

}  // namespace medora
