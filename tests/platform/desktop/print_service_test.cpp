// The print service's drawing for the printer, against a QPrinter that writes a PDF file (the
// system dialog itself cannot be driven offscreen): every page arrives as a picture of the
// page, in place, at the printer's resolution; a chosen range prints only its pages.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "pdf_reading.h"
#include "platform/qt/qt_print_service.h"

namespace medora {
namespace {

using testing::commandOutput;
using testing::PdfFile;
using testing::TempDir;

// Three A4 pages, each with a black block in a different place and its number in words.
std::string threePages() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Point));
    QPainter painter(&writer);
    for (int page = 0; page < 3; ++page) {
        if (page > 0) writer.newPage();
        painter.fillRect(QRectF(60 + page * 150, 80 + page * 200, 160, 240), Qt::black);
        painter.drawText(QPointF(60, 800), QString("Page number %1").arg(page + 1));
    }
    painter.end();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The grey levels of one page of a PDF at a low resolution (pdftoppm's PGM).
struct Grey {
    int width = 0, height = 0;
    std::string pixels;
};

Grey greyPage(const std::string& pdfPath, int page, const TempDir& dir) {
    const std::string prefix = dir.file("grey");
    commandOutput("pdftoppm -gray -r 24 -singlefile -f " + std::to_string(page) + " -l " +
                  std::to_string(page) + " '" + pdfPath + "' '" + prefix + "'");
    std::ifstream in(prefix + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Grey grey;
    in >> magic >> grey.width >> grey.height >> maxValue;
    in.get();
    grey.pixels.assign(std::istreambuf_iterator<char>(in), {});
    return grey;
}

// Mean difference of two pictures of the same size, 0 to 255.
double meanDifference(const Grey& a, const Grey& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return 255;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(static_cast<unsigned char>(a.pixels[i])) -
                        int(static_cast<unsigned char>(b.pixels[i])));
    return sum / static_cast<double>(a.pixels.size());
}

class PrintPdfPages : public ::testing::Test {
protected:
    // A printer set up as the service sets it up before its dialog, writing to a PDF file.
    std::string print(const std::string& pdf, int from = 0, int to = 0) {
        QPrinter printer(QPrinter::HighResolution);
        setUpPrinter(printer, "Laboratory report LAB-0001");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir.file("printed.pdf")));
        printer.setResolution(150);
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        printPdfPages(pdf, printer);
        return dir.file("printed.pdf");
    }
    TempDir dir;
    std::string original = threePages();
};

TEST_F(PrintPdfPages, EveryPageArrivesAsAPictureOfItselfOnA4) {
    dir.write("original.pdf", original);
    const std::string printed = print(original);
    const PdfFile pdf(dir.read("printed.pdf"));
    EXPECT_EQ(pdf.info().at("Pages"), "3");
    EXPECT_EQ(pdf.info().at("Page size"), "595 x 842 pts (A4)");
    EXPECT_EQ(pdf.info().at("Title"), "Laboratory report LAB-0001");
    // Pictures, not text: nothing for pdftotext to find.
    EXPECT_EQ(pdf.text().find("Page number"), std::string::npos);
    EXPECT_NE(PdfFile(original).text().find("Page number 2"), std::string::npos);
    for (int page = 1; page <= 3; ++page) {
        const Grey want = greyPage(dir.file("original.pdf"), page, dir);
        const Grey got = greyPage(printed, page, dir);
        ASSERT_GT(want.width, 0);
        EXPECT_LT(meanDifference(want, got), 4.0) << "page " << page;
        // Another page's picture would differ: the blocks stand elsewhere.
        const Grey other = greyPage(dir.file("original.pdf"), page % 3 + 1, dir);
        EXPECT_GT(meanDifference(other, got), 10.0) << "page " << page;
    }
    // At 150 dots per inch an A4 page is 1240 × 1754 dots, drawn in bands of up to 512 rows.
    std::istringstream images(commandOutput("pdfimages -list '" + printed + "'"));
    std::string line;
    std::getline(images, line);  // the heading
    std::getline(images, line);  // its underline
    std::map<int, int> rowsPerPage;
    while (std::getline(images, line)) {
        std::istringstream fields(line);
        int page = 0, number = 0, width = 0, height = 0;
        std::string type;
        fields >> page >> number >> type >> width >> height;
        EXPECT_EQ(width, 1240) << line;
        EXPECT_LE(height, 512) << line;
        rowsPerPage[page] += height;
    }
    EXPECT_EQ(rowsPerPage, (std::map<int, int>{{1, 1754}, {2, 1754}, {3, 1754}}));
}

TEST_F(PrintPdfPages, AChosenRangePrintsOnlyItsPages) {
    dir.write("original.pdf", original);
    const std::string printed = print(original, 2, 3);
    EXPECT_EQ(PdfFile(dir.read("printed.pdf")).info().at("Pages"), "2");
    EXPECT_LT(meanDifference(greyPage(dir.file("original.pdf"), 2, dir), greyPage(printed, 1, dir)),
              4.0);
}

TEST_F(PrintPdfPages, BytesThatAreNoPdfAreRefusedWithAReason) {
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("never.pdf")));
    try {
        printPdfPages("not a PDF at all", printer);
        FAIL() << "printed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The document is not a PDF that can be read.");
    }
    EXPECT_FALSE(dir.exists("never.pdf"));
}

}  // namespace
}  // namespace medora
