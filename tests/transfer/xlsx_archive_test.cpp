// Hostile and broken workbooks: each is refused with its own sentence, and no cap is exceeded
// on the way (a refused entry never grows past 32 MiB, a file never past 64 MiB in all).

#include <gtest/gtest.h>

#include "refusal.h"

#include <functional>

#include "transfer/import_error.h"
#include "transfer/import_sheet.h"
#include "transfer/xlsx_archive.h"
#include "transfer/xlsx_reader.h"
#include "zip_builder.h"

namespace medora {
namespace {

using testing::buildWorkbook;
using testing::WorkbookParts;
using testing::ZipBuilder;
using testing::ZipEntrySpec;

constexpr uint32_t kMiB = 1048576;

using testing::refusal;

// Runs the whole reader, so the sentence may come from any stage, from the container to the rows.
// Exceptions other than ImportError pass through and fail the test.
std::string readRefusal(const std::string& bytes) {
    return refusal([&] { readXlsxRows(bytes); });
}

// ZIP numbers are little-endian, so 0x12345678 is written as 78 56 34 12. The bytes are
// overwritten in place, which keeps every other offset valid; the caller must leave room for four
// bytes at the given position.
void patch32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void patch16(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}
// Reads where the central directory begins from the end record. That record is 22 bytes long when
// the archive has no comment, so this suits only archives without one.
uint32_t directoryStart(const std::string& zip) {
    size_t end = zip.size() - 22;
    // Going through uint8_t keeps bytes of 0x80 and above from turning negative and filling the
    // upper bits. The last byte is widened to unsigned before its shift by 24, which could
    // overflow an int.
    return static_cast<uint8_t>(zip[end + 16]) | (static_cast<uint8_t>(zip[end + 17]) << 8) |
           (static_cast<uint8_t>(zip[end + 18]) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(zip[end + 19])) << 24);
}

// XML that parses as any part and is padded with white space to the given size.
std::string paddedXml(const std::string& root, size_t size) {
    // The result is a little longer than the given size, as the tags come on top. When it is read
    // as the workbook, its sheet names a relation that no part defines, so the reader falls back
    // to the usual xl/worksheets/sheet1.xml.
    std::string xml = "<" + root + ">";
    xml.append(size, ' ');
    return xml + "<sheet r:id=\"rIdX\"/></" + root + ">";
}

std::string oneEntry(ZipEntrySpec entry) {
    ZipBuilder zip;
    zip.add(std::move(entry));
    return zip.build();
}

TEST(XlsxArchive, RefusesBrokenContainersWithTheirMessages) {
    std::string valid = buildWorkbook(WorkbookParts{});

    // The end record sits at the tail, so half a file has none and cannot be recognised as a ZIP.
    std::string cutTail = valid.substr(0, valid.size() / 2);
    std::string directoryGone = valid;  // the end record points past the end of the file
    // Offset 16 of the end record holds the directory start. Ten bytes before the end of the file
    // there is no room for a directory entry, whose fixed part alone takes 46.
    patch32(directoryGone, directoryGone.size() - 22 + 16,
            static_cast<uint32_t>(valid.size() - 10));
    std::string longName = oneEntry({.name = "xl/workbook.xml", .data = "<workbook/>"});
    // Offset 28 of a directory entry is its name length; 65,535 reaches far past the end of this
    // small file.
    patch16(longName, directoryStart(longName) + 28, 0xFFFF);
    std::string wrongSignature = valid;
    patch32(wrongSignature, directoryStart(wrongSignature), 0x12345678);
    std::string dataCut = oneEntry({.name = "xl/workbook.xml", .data = "<workbook/>", .method = 0});
    // Offset 20 is the compressed size. The entry is stored without compression, so the range
    // check has to catch this and not the inflater.
    patch32(dataCut, directoryStart(dataCut) + 20, 100000);

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Some values have a meaning in the ZIP format: flag bit 0 marks encryption and method 12 is
    // bzip2. A local offset of 3 lands inside the first header, where no signature starts. The cut
    // stream keeps 40 bytes of a valid one and so lacks its end. The last case holds one byte of
    // data and is refused for its declared size alone.
    const Case cases[] = {
        {"csv text", "Name,Age\nAsha,34\n", "This XLSX file is not a valid ZIP-based workbook."},
        {"shorter than an end record", "PK\x05\x06",
         "This XLSX file is not a valid ZIP-based workbook."},
        {"truncated download", cutTail, "This XLSX file is not a valid ZIP-based workbook."},
        {"directory past the end", directoryGone, "The XLSX archive is truncated."},
        {"name past the end", longName, "The XLSX archive directory is truncated."},
        {"damaged directory", wrongSignature, "The XLSX archive directory is damaged."},
        {"data past the end", dataCut, "The XLSX archive entry is truncated."},
        {"encrypted entry",
         oneEntry({.name = "xl/workbook.xml", .data = "<workbook/>", .flags = 1}),
         "Password-protected XLSX files are not supported."},
        {"bzip2 entry", oneEntry({.name = "xl/workbook.xml", .data = "<workbook/>", .method = 12}),
         "This XLSX file uses an unsupported ZIP compression method."},
        {"damaged deflate stream",
         oneEntry({.name = "xl/workbook.xml",
                   .data = "<workbook/>",
                   .rawData = std::string("\xff\xfe\xfd\xfc garbage", 12)}),
         "The XLSX file contains a damaged part."},
        {"deflate stream cut short",
         oneEntry(
             {.name = "xl/workbook.xml",
              .data = "x",
              .rawData =
                  testing::deflateRaw(std::string(100000, 'a') + "<workbook/>").substr(0, 40)}),
         "The XLSX file contains a damaged part."},
        {"local header elsewhere",
         oneEntry({.name = "xl/workbook.xml", .data = "<workbook/>", .localOffset = 3}),
         "The XLSX archive contains a damaged file entry."},
        {"local header past the end",
         oneEntry({.name = "xl/workbook.xml", .data = "<workbook/>", .localOffset = 0xFFFFFF00u}),
         "The XLSX archive is truncated."},
        {"declared entry above 32 MiB",
         oneEntry({.name = "a", .data = "x", .declaredSize = 32 * kMiB + 1}),
         "An XLSX archive entry expands beyond the safe limit."},
    };
    for (const Case& c : cases) EXPECT_EQ(readRefusal(c.bytes), c.message) << c.what;
}

TEST(XlsxArchive, LimitsTheNumberOfEntries) {
    ZipBuilder over;
    // No entry is added here; the number in the end record is enough for the refusal.
    over.announcedEntries = 4097;
    EXPECT_EQ(readRefusal(over.build()), "This XLSX workbook contains too many archive entries.");

    // 4096 real entries are still read.
    WorkbookParts parts;
    parts.sheet =
        testing::sheetXml({testing::inlineCell("A1", "Name"), testing::inlineCell("A2", "Asha")});
    ZipBuilder full;
    full.add("xl/workbook.xml", parts.workbook);
    full.add("xl/_rels/workbook.xml.rels", *parts.rels);
    full.add("xl/worksheets/sheet1.xml", parts.sheet);
    // Three parts are already in, so the numbers 3 to 4095 bring the archive to exactly 4096
    // entries.
    for (int i = 3; i < 4096; ++i) full.add("pad/" + std::to_string(i), "", 0);
    EXPECT_EQ(readXlsxRows(full.build()).size(), 2u);
    full.add("pad/one-more", "", 0);
    EXPECT_EQ(readRefusal(full.build()), "This XLSX workbook contains too many archive entries.");
}

TEST(XlsxArchive, LimitsDeclaredSizes) {
    ZipBuilder exactly;
    // Exactly 32 MiB is allowed. The constructor looks at declared sizes without inflating, so the
    // single byte of real data does not matter here.
    exactly.add({.name = "a", .data = "x", .declaredSize = 32 * kMiB});
    EXPECT_NO_THROW(XlsxArchive{exactly.build()});

    // Each entry is below the 32 MiB cap, but three times 22 is 66 MiB, above the total of 64. The
    // constructor refuses this before any part is read.
    ZipBuilder sum;
    for (const char* name : {"a", "b", "c"})
        sum.add({.name = name, .data = "x", .declaredSize = 22 * kMiB});
    EXPECT_EQ(refusal([&] { XlsxArchive zip(sum.build()); }),
              "This XLSX workbook expands beyond the safe limit.");
}

TEST(XlsxArchive, StopsADeflateBombAtTheEntryCap) {
    // 40 MiB of zeros deflate to about 40 KiB; the entry claims to hold 100 bytes.
    std::string bomb = testing::deflateRaw(std::string(40 * kMiB, '\0'));
    // Checks that the fixture really is a bomb: a small input that grows about a thousandfold.
    ASSERT_LT(bomb.size(), 48u * 1024);
    // A claim of 100 bytes passes the checks on declared sizes, so the output has to be counted
    // while it inflates.
    std::string zipBytes =
        oneEntry({.name = "xl/workbook.xml", .data = "x", .rawData = bomb, .declaredSize = 100});
    EXPECT_EQ(readRefusal(zipBytes), "An XLSX archive entry expands beyond the safe limit.");

    // Opening the archive succeeds, as the directory looks harmless; the refusal comes with the
    // read.
    XlsxArchive zip(zipBytes);
    EXPECT_EQ(refusal([&] { zip.read("xl/workbook.xml"); }),
              "An XLSX archive entry expands beyond the safe limit.");
    // A refused entry adds nothing to the running total.
    EXPECT_EQ(zip.producedBytes(), 0u);
}

TEST(XlsxArchive, StopsEntriesThatTogetherProduceTooMuch) {
    // Each part is XML that every part's reader accepts, padded to 30 MiB, declared as tiny.
    const std::string padded = testing::deflateRaw(paddedXml("workbook", 30 * kMiB), 1);
    // Each entry claims 10 bytes but inflates to just over 30 MiB, which is under the cap for one
    // entry. The directory therefore passes, and what remains to stop it is the total of bytes
    // really produced.
    auto lying = [&](const char* name, const std::string&) {
        ZipEntrySpec e{.name = name, .data = "x"};
        e.rawData = padded;
        e.declaredSize = 10;
        return e;
    };
    // Two parts make about 60 MiB and fit; the third brings the total to about 90 and crosses 64
    // MiB.
    ZipBuilder several;
    several.add(lying("xl/workbook.xml", "workbook"));
    several.add(lying("xl/sharedStrings.xml", "sst"));
    several.add(lying("xl/styles.xml", "styleSheet"));
    several.add(lying("xl/worksheets/sheet1.xml", "worksheet"));
    EXPECT_EQ(readRefusal(several.build()), "This XLSX file is too large to open safely.");

    // Every part points at the same compressed data.
    ZipBuilder overlapping;
    overlapping.add(lying("xl/workbook.xml", "workbook"));
    for (const char* name : {"xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml", "xl/styles.xml",
                             "xl/worksheets/sheet1.xml"}) {
        // These entries carry no data of their own. Offset 0 makes each of them point at the local
        // header of the first entry.
        ZipEntrySpec e{.name = name,
                       .data = "x",
                       .method = 0,
                       .rawData = std::string(),
                       .declaredSize = 10,
                       .localOffset = 0};
        overlapping.add(e);
    }
    // The directory is patched after building because the builder was given empty data for these
    // entries, so their size and method do not describe the shared stream yet.
    std::string bytes = overlapping.build();
    // Give the pointing entries the compressed size and method of the shared data.
    size_t at = directoryStart(bytes);
    // Three bytes are enough for a compressed size below 16 MiB, which padding of plain spaces
    // stays well under.
    uint32_t compressed = static_cast<uint8_t>(bytes[at + 20]) |
                          (static_cast<uint8_t>(bytes[at + 21]) << 8) |
                          (static_cast<uint8_t>(bytes[at + 22]) << 16);
    // All five directory entries are walked, and the first one just gets its own values again.
    // Offset 10 is the method, where 8 means deflate.
    for (int i = 0; i < 5; ++i) {
        uint16_t nameLength =
            static_cast<uint8_t>(bytes[at + 28]) | (static_cast<uint8_t>(bytes[at + 29]) << 8);
        patch16(bytes, at + 10, 8);
        patch32(bytes, at + 20, compressed);
        // An entry is 46 fixed bytes plus its name. The step is right as long as the builder
        // writes no extra field or comment.
        at += 46 + nameLength;
    }
    EXPECT_EQ(readRefusal(bytes), "This XLSX file is too large to open safely.");
}

TEST(XlsxArchive, NormalisesEntryNames) {
    // Empty and "." segments vanish, and ".." removes the segment before it but cannot climb above
    // the root. A backslash is an ordinary character and does not separate segments.
    const std::pair<const char*, const char*> cases[] = {
        {"xl/workbook.xml", "xl/workbook.xml"},
        {"/xl/workbook.xml", "xl/workbook.xml"},
        {"//xl//./worksheets/../workbook.xml", "xl/workbook.xml"},
        {"../../etc/passwd", "etc/passwd"},
        {"xl/./", "xl"},
        {"xl\\workbook.xml", "xl\\workbook.xml"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normaliseEntryName(in), out) << in;

    // A workbook whose entries are stored under such names still reads.
    ZipBuilder zip;
    // The relation's target is resolved from xl/, so ../xl/data/./s.xml becomes xl/data/s.xml. The
    // sheet's stored name shrinks to the same path, and the two meet.
    zip.add("/xl/./workbook.xml", "<workbook><sheets><sheet r:id=\"rId1\"/></sheets></workbook>");
    zip.add(
        "xl//_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Target=\"../xl/data/./s.xml\"/></Relationships>");
    zip.add("xl/data/../data/s.xml", testing::sheetXml({testing::inlineCell("A1", "Name"),
                                                        testing::inlineCell("A1", "Asha")}));
    TextRows rows = readXlsxRows(zip.build());
    // Both cells claim A1 but sit in separate row elements, so the row follows the order of those
    // elements and not the digit in the reference.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.cell(1, 0), "Asha");
}

TEST(XlsxArchive, RefusesDeclarationsAndMalformedParts) {
    auto withSheet = [](std::string sheet) {
        WorkbookParts p;
        p.sheet = std::move(sheet);
        return buildWorkbook(p);
    };
    EXPECT_EQ(readRefusal(withSheet("<!DocType worksheet [<!ELEMENT a ANY>]><worksheet/>")),
              "The XLSX file contains unsupported XML declarations.");
    // A declaration inside an XML comment is refused as well, so the search covers the raw text
    // and ignores letter case.
    EXPECT_EQ(readRefusal(withSheet("<worksheet><!-- <!eNtItY x \"y\"> --></worksheet>")),
              "The XLSX file contains unsupported XML declarations.");
    // Exclamation marks elsewhere neither hide a later declaration nor count as one.
    EXPECT_EQ(readRefusal(withSheet("<worksheet><!-- Wow! !! <!! --><!DOCTYPE x></worksheet>")),
              "The XLSX file contains unsupported XML declarations.");
    // Escaped text such as &lt;!doc holds no real "<!", so it passes and is decoded in the cell.
    EXPECT_EQ(readXlsxRows(withSheet(testing::sheetXml({testing::inlineCell("A1", "Hi! &lt;!doc"),
                                                        testing::inlineCell("A2", "!entity")})))
                  .cell(0, 0),
              "Hi! <!doc");
    // Without a declaration the entity is unknown, so the XML parser refuses the sheet as invalid.
    EXPECT_EQ(readRefusal(withSheet("<worksheet>&lol;</worksheet>")),
              "The XLSX file contains invalid first worksheet.");

    const char* broken = "<a><b></a>";
    // Starts from a valid workbook and changes one part, so the sentence shows which part the
    // reader blamed.
    auto withPart = [&](const std::function<void(WorkbookParts&)>& change) {
        WorkbookParts p;
        change(p);
        return readRefusal(buildWorkbook(p));
    };
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.workbook = broken; }),
              "The XLSX file contains invalid workbook metadata.");
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.rels = broken; }),
              "The XLSX file contains invalid workbook relationships.");
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.sharedStrings = broken; }),
              "The XLSX file contains invalid shared strings.");
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.styles = broken; }),
              "The XLSX file contains invalid styles.");
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.sheet = broken; }),
              "The XLSX file contains invalid first worksheet.");
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.sheet = ""; }),
              "The XLSX file contains invalid first worksheet.");
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.workbook = "<workbook><sheets/></workbook>"; }),
              "No worksheet was found in this XLSX file.");
    // The sheet is stored elsewhere while the relations stay as they were, so the message names
    // the path that was looked up.
    EXPECT_EQ(withPart([&](WorkbookParts& p) { p.sheetPath = "xl/worksheets/other.xml"; }),
              "The XLSX file is missing xl/worksheets/sheet1.xml.");
    EXPECT_EQ(readRefusal(ZipBuilder().add("xl/styles.xml", "<styleSheet/>").build()),
              "The XLSX file is missing xl/workbook.xml.");
}

TEST(XlsxArchive, BoundsTextRepeatedThroughSharedStrings) {
    // One 1 MiB shared string in 100 cells would be 100 MiB of rows.
    WorkbookParts p;
    p.sharedStrings = "<sst><si><t>" + std::string(kMiB, 'x') + "</t></si></sst>";
    std::vector<std::string> rows;
    // All cells use string 0. The parts themselves inflate to little more than 1 MiB, far below
    // the archive's caps, so the text copied into the rows has to be counted too.
    for (int i = 0; i < 100; ++i) rows.push_back("<c t=\"s\"><v>0</v></c>");
    p.sheet = testing::sheetXml(rows);
    EXPECT_EQ(readRefusal(buildWorkbook(p)), "This XLSX file is too large to open safely.");
}

TEST(XlsxArchive, WideRowsCostOnlyTheirFilledCells) {
    // 100,000 rows whose one cell sits in the last column: padded out, 1.6 billion cells.
    WorkbookParts p;
    std::string sheet = "<worksheet><sheetData>";
    for (int i = 0; i < 100000; ++i) sheet += "<row><c r=\"XFD1\"><v>1</v></c></row>";
    p.sheet = sheet + "</sheetData></worksheet>";
    ImportSheet imported = readImportFile(buildWorkbook(p), "wide.xlsx");
    // The first row turns into headers: 16,383 blank cells named by position, and the "1" in
    // column XFD, which is number 16384. That leaves 99,999 data rows.
    EXPECT_EQ(imported.headers.size(), 16384u);
    EXPECT_EQ(imported.headers.back(), "1");
    EXPECT_EQ(imported.rowCount(), 99999u);
    EXPECT_EQ(imported.cell(99998, 16383), "1");
    // A cell that was not filled reads as empty text although it lies inside the row's width.
    EXPECT_EQ(imported.cell(99998, 0), "");
}

TEST(XlsxArchive, ReadImportFileSendsWorkbooksHere) {
    // The extension decides in any letter case. The next check shows that the ZIP signature
    // decides too, even under a .csv name, and the last one refuses .xls by name although its
    // content is readable text.
    EXPECT_EQ(refusal([] { readImportFile("Name,Age\nAsha,3\n", "patients.XLSX"); }),
              "This XLSX file is not a valid ZIP-based workbook.");
    EXPECT_EQ(refusal([] { readImportFile("PK\x03\x04 not really", "patients.csv"); }),
              "This XLSX file is not a valid ZIP-based workbook.");
    EXPECT_EQ(refusal([] { readImportFile("Name\nAsha\n", "old.xls"); }),
              "Old .xls files are not supported. Save the file as .xlsx or .csv.");
}

}  // namespace
}  // namespace medora
