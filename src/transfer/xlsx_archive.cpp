/*
 * Finds the parts of a ZIP file and unpacks them on request. The constructor searches backwards
 * for the end record, follows its offset to the central directory and files each entry under its
 * normalised name; read then checks the entry's local header, locates its data and copies or
 * inflates it. Offsets and lengths taken from the file pass a bounds check before bytes are read
 * through them, and positions are 64-bit so that adding lengths cannot wrap. produced_ carries
 * over from one read to the next, so repeated reads draw on one budget.
 */
#include "transfer/xlsx_archive.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "l10n/translate.h"
#include "transfer/import_error.h"
#include "transfer/text_decoding.h"

namespace medora {

namespace {

constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kDirectoryHeader = 0x02014b50;
constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr size_t kEndRecordBytes = 22;
constexpr size_t kLongestEndSearch = 65557;  // the record plus the longest comment

const char* const kNotZip = translatable("This XLSX file is not a valid ZIP-based workbook.");
const char* const kEntryTooLarge =
    translatable("An XLSX archive entry expands beyond the safe limit.");

// Little-endian, like the 32-bit form below. Neither checks bounds: the caller makes sure the
// bytes are there. The unsigned casts stop bytes from 80 up from being sign-extended.
uint16_t u16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 (static_cast<unsigned char>(b[at + 1]) << 8));
}

uint32_t u32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(u16(b, at)) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}

// True when [at, at + length) lies inside the bytes; written so that it cannot overflow.
bool fits(std::string_view b, uint64_t at, uint64_t length) {
    return at <= b.size() && length <= b.size() - at;
}

}  // namespace

std::string normaliseEntryName(std::string_view name) {
    std::vector<std::string_view> kept;
    size_t i = 0;
    while (i < name.size() && name[i] == '/') ++i;
    while (i <= name.size()) {
        size_t slash = name.find('/', i);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view segment = name.substr(i, slash - i);
        if (segment == "..") {
            // A ".." with nothing before it is dropped, so "../../a.xml" gives "a.xml" and no name
            // climbs above the root.
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        i = slash + 1;
    }
    std::string out;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k) out += '/';
        out += kept[k];
    }
    return out;
}

XlsxArchive::XlsxArchive(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() < kEndRecordBytes) throw ImportError(kNotZip);
    size_t lowest = bytes.size() > kLongestEndSearch ? bytes.size() - kLongestEndSearch : 0;
    std::optional<size_t> end;
    // Starts at the last place a whole record fits and stops at lowest inside the body, because p
    // is unsigned and would wrap below 0 when the file is short.
    for (size_t p = bytes.size() - kEndRecordBytes;; --p) {
        if (u32(bytes, p) == kEndOfDirectory) {
            end = p;
            break;
        }
        if (p == lowest) break;
    }
    if (!end) throw ImportError(kNotZip);

    size_t announced = u16(bytes, *end + 10);
    if (announced > kMaxEntries)
        throw ImportError("This XLSX workbook contains too many archive entries.");
    uint64_t at = u32(bytes, *end + 16);
    uint64_t declaredTotal = 0;
    size_t read = 0;
    entries_.reserve(announced);
    for (; read < announced; ++read) {
        // Leaving the loop early keeps read below announced, which is reported as truncation after
        // it.
        if (!fits(bytes, at, 46)) break;
        if (u32(bytes, at) != kDirectoryHeader)
            throw ImportError("The XLSX archive directory is damaged.");
        XlsxEntry entry;
        entry.flags = u16(bytes, at + 8);
        entry.method = u16(bytes, at + 10);
        entry.compressedSize = u32(bytes, at + 20);
        uint32_t declared = u32(bytes, at + 24);
        size_t nameLength = u16(bytes, at + 28);
        size_t extraLength = u16(bytes, at + 30);
        size_t commentLength = u16(bytes, at + 32);
        entry.localHeaderOffset = u32(bytes, at + 42);
        entry.declaredSize = declared;
        if (declared > kMaxEntryBytes) throw ImportError(kEntryTooLarge);
        declaredTotal += declared;
        if (declaredTotal > kMaxTotalBytes)
            throw ImportError("This XLSX workbook expands beyond the safe limit.");
        uint64_t next = at + 46 + nameLength + extraLength + commentLength;
        if (next > bytes.size()) throw ImportError("The XLSX archive directory is truncated.");
        std::string name = normaliseEntryName(decodeUtf8Lenient(bytes.substr(at + 46, nameLength)));
        // When two names normalise to the same text, the later entry wins. Lookups must use the
        // normalised form: "/xl/workbook.xml" is stored as "xl/workbook.xml".
        entries_.insert_or_assign(std::move(name), entry);
        at = next;
    }
    if (read < announced) throw ImportError("The XLSX archive is truncated.");
}

std::optional<std::string> XlsxArchive::read(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    const XlsxEntry& entry = it->second;
    if (entry.flags & 1) throw ImportError("Password-protected XLSX files are not supported.");
    uint64_t at = entry.localHeaderOffset;
    if (!fits(bytes_, at, 30)) throw ImportError("The XLSX archive is truncated.");
    if (u32(bytes_, at) != kLocalHeader)
        throw ImportError("The XLSX archive contains a damaged file entry.");
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data's start comes from here while its size comes from the directory.
    uint64_t dataStart = at + 30 + u16(bytes_, at + 26) + u16(bytes_, at + 28);
    if (!fits(bytes_, dataStart, entry.compressedSize))
        throw ImportError("The XLSX archive entry is truncated.");
    std::string_view data = bytes_.substr(dataStart, entry.compressedSize);

    std::string out;
    if (entry.method == 0)
        out.assign(data);
    else if (entry.method == 8)
        out = inflateEntry(data, entry);
    else
        throw ImportError("This XLSX file uses an unsupported ZIP compression method.");

    // Counts each read, even of the same entry: with three parts of 25 MiB, the third brings the
    // sum to 75 MiB and is refused.
    produced_ += out.size();
    if (produced_ > kMaxTotalBytes)
        throw ImportError("This XLSX file is too large to open safely.");
    return out;
}

std::string XlsxArchive::inflateEntry(std::string_view data, const XlsxEntry& entry) const {
    z_stream zs{};
    // Negative window bits select raw deflate, as ZIP stores it, without a zlib header or
    // checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    // Frees zlib's state on return and on each throw below.
    struct Closer {
        z_stream* zs;
        ~Closer() { inflateEnd(zs); }
    } closer{&zs};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // The size came from a 32-bit field, so the cast loses nothing.
    zs.avail_in = static_cast<uInt>(data.size());

    std::string out;
    // The declared size is a hint only: a lying entry is still stopped by the cap below.
    out.reserve(std::min<uint64_t>(entry.declaredSize, kMaxEntryBytes));
    unsigned char chunk[65536];
    for (;;) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        int ret = inflate(&zs, Z_NO_FLUSH);
        size_t produced = sizeof chunk - zs.avail_out;
        // Tested before the append, so out never holds more than the cap.
        if (out.size() + produced > kMaxEntryBytes) throw ImportError(kEntryTooLarge);
        out.append(reinterpret_cast<const char*>(chunk), produced);
        if (ret == Z_STREAM_END) break;
        if (ret == Z_OK) continue;
        if (ret == Z_MEM_ERROR) throw std::bad_alloc();
        // Z_DATA_ERROR, or Z_BUF_ERROR: the input ran out before the stream ended.
        throw ImportError("The XLSX file contains a damaged part.");
    }
    return out;
}

}  // namespace medora
