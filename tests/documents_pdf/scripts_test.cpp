// Every script of the seventeen languages prints: a patient named in each comes back from the
// lab report's PDF as the characters typed, drawn in the family its script falls back to, which
// the PDF embeds, and never as a missing-glyph box. PNGs of Hindi, Japanese and Korean lab
// reports go to the build folder for a person to look at.

#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QTextLayout>

#include "app/formatting.h"
#include "documents/pdf/document_fonts.h"
#include "documents/pdf/pdf_renderer.h"
#include "l10n/localization.h"
#include "lab/lab_documents.h"
#include "lab_fixture.h"
#include "pdf_reading.h"

namespace medora::testing {
namespace {

struct Script {
    const char* name;
    const char* text;
    const char* family;  // the family the fallback order draws its letters in
    const char* font;    // the regular face the PDF embeds for it
    // Vowel signs before their consonant and conjuncts are glyphs that stand for no single
    // character; Qt's PDF writer gives such glyphs no text, so only the rest reads back.
    bool readsBackInPart = false;
};

// Chinese, Japanese and Korean letters fall back to the first CJK family; a run of them is then
// set in its language's face (kana: Japanese, Hangul: Korean).
const Script kScripts[] = {
    {"Vietnamese", "Nguy\u1EC5n Th\u1ECB H\u01B0\u01A1ng", "Public Sans", "PublicSans-Regular"},
    {"Cyrillic", "\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432", "Noto Sans",
     "NotoSans-Regular"},
    {"Arabic", "\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644", "Noto Naskh Arabic",
     "NotoNaskhArabic-Regular"},
    {"Urdu", "\u0639\u0645\u0631\u0627\u0646 \u06C1\u0627\u0634\u0645\u06CC", "Noto Naskh Arabic",
     "NotoNaskhArabic-Regular"},
    {"Devanagari", "\u0905\u0928\u093F\u0932 \u0936\u0930\u094D\u092E\u093E",
     "Noto Sans Devanagari", "NotoSansDevanagari-Regular", true},
    {"Bengali", "\u09B0\u09B9\u09BF\u09AE \u0989\u09A6\u09CD\u09A6\u09BF\u09A8",
     "Noto Sans Bengali", "NotoSansBengali-Regular", true},
    {"Chinese", "\u738B\u5C0F\u660E", "Noto Sans CJK SC", "NotoSansCJKsc-Regular"},
    {"Japanese", "\u5C71\u7530\u306F\u306A\u3053", "Noto Sans CJK SC", "NotoSansCJKjp-Regular"},
    {"Korean", "\uAE40\uBBFC\uC900", "Noto Sans CJK SC", "NotoSansCJKkr-Regular"},
};

// Poppler gives shaped Arabic back as presentation forms inside direction marks; compatibility
// normalisation without the marks gives the characters as typed.
QString plain(const std::string& text) {
    QString out = QString::fromStdString(text).normalized(QString::NormalizationForm_KC);
    for (char16_t mark : {u'\u202A', u'\u202B', u'\u202C', u'\u200E', u'\u200F'})
        out.remove(QChar(mark));
    return out;
}

// The families the text's glyphs are drawn from, as the documents lay it out; a glyph of
// index 0 is the font's missing-glyph box and is reported as "missing".
QSet<QString> familiesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> families;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        families.insert(run.rawFont().familyName());
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0) families.insert(QStringLiteral("missing"));
    }
    return families;
}

TEST(DocumentScripts, EachScriptIsDrawnByItsOwnFamilyWithoutMissingGlyphs) {
    const DocumentFonts fonts = documentFontCache().fonts();
    ASSERT_TRUE(fonts.fromAssets);
    ASSERT_TRUE(fonts.withCjk) << "Noto Sans CJK (Debian fonts-noto-cjk) is not installed";
    EXPECT_EQ(fonts.families.mid(0, 6),
              (QStringList{"Public Sans", "Noto Sans", "Noto Naskh Arabic", "Noto Sans Devanagari",
                           "Noto Sans Bengali", "Noto Sans CJK SC"}));
    for (bool bold : {false, true})
        for (const Script& script : kScripts) {
            SCOPED_TRACE(std::string(script.name) + (bold ? " bold" : ""));
            QStringList letters = QString::fromUtf8(script.text).split(u' ');
            for (const QString& word : letters)
                EXPECT_EQ(familiesDrawing(word, fonts.font(10, bold)),
                          QSet<QString>{QString::fromUtf8(script.family)});
        }
}

// Where a text ends on its pdftotext -layout line, in characters from the line's start.
int endColumn(const std::string& text, const QString& needle) {
    for (const std::string& line : linesWith(text, "")) {
        const QString read = plain(line);
        if (const int at = read.indexOf(needle); at >= 0) return at + needle.size();
    }
    return -1;
}

TEST(RightToLeft, AParagraphIsSetToTheRightEdgeAndAMinusStaysBeforeItsNumber) {
    const QString arabic =
        QString::fromUtf8("\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644");
    const std::string riyal = "\u0631.\u0633";
    DocumentContent content{
        .title = "Bill",
        .info = {{"Patient", arabic.toStdString()}, {"Phone", "+92 300 5550120"}},
        .totals = {{"Paid", formatMoney({riyal, 0}, -500)}, {"Due", formatMoney({riyal, 0}, 0)}},
        .notes = "Fasting sample."};
    const std::string text = PdfFile(renderDocument(content, {})).text();
    const int right = endColumn(text, QStringLiteral("Page 1 of 1"));
    ASSERT_GT(right, 40) << text;
    EXPECT_NEAR(endColumn(text, arabic), right, 2) << text;
    EXPECT_LT(endColumn(text, QStringLiteral("+92 300 5550120")), right - 10) << text;
    EXPECT_LT(endColumn(text, QStringLiteral("Fasting sample.")), right - 10) << text;
    // Read back in the order it is seen, left to right: the number with its minus, then the
    // symbol.
    EXPECT_GE(endColumn(text, QStringLiteral("-500")), 0) << text;
    EXPECT_EQ(endColumn(text, QStringLiteral("500-")), -1) << text;
}

class ScriptPrintouts : public LabTest {
protected:
    ScriptPrintouts() {
        ReportedOrder r = addReportedOrder();
        patient = r.patient;
        order = r.order;
    }
    RecordPtr patient, order;
};

TEST_F(ScriptPrintouts, APatientNamedInEachScriptComesBackFromThePdf) {
    for (const Script& script : kScripts) {
        SCOPED_TRACE(script.name);
        set(patient, {{"name", script.text}});
        const PdfFile pdf(renderDocument(labReportDocument(*order, store()), {}));
        const std::vector<std::string> lines = linesWith(pdf.text(), "Patient  ");
        ASSERT_EQ(lines.size(), 1u) << pdf.text();
        const QString name = QString::fromUtf8(script.text);
        const QString read = plain(lines[0]).section(QStringLiteral("Patient"), 1).trimmed();
        if (script.readsBackInPart) {
            // What does read back are the name's characters, in the name's script.
            ASSERT_FALSE(read.isEmpty());
            for (QChar c : read) EXPECT_TRUE(c.isSpace() || name.contains(c)) << lines[0];
        } else {
            EXPECT_EQ(read, name) << lines[0];
        }
        const std::map<std::string, bool> embedded = pdf.fonts();
        ASSERT_TRUE(embedded.count(script.font)) << script.font;
        EXPECT_TRUE(embedded.at(script.font)) << script.font << " is not embedded";
    }
}

// Han letters alone take the forms of the interface language; a text with kana or Hangul tells
// its own.
TEST_F(ScriptPrintouts, HanLettersFollowTheLanguageUnlessTheTextTellsItsOwn) {
    const struct {
        const char* language;
        const char* name;
        const char* font;
    } cases[] = {
        {"en", "\u5C71\u7530\u592A\u90CE", "NotoSansCJKsc-Regular"},
        {"ja", "\u5C71\u7530\u592A\u90CE", "NotoSansCJKjp-Regular"},
        {"ko", "\u5C71\u7530\u592A\u90CE", "NotoSansCJKkr-Regular"},
        {"zh", "\u5C71\u7530\u306F\u306A\u3053", "NotoSansCJKjp-Regular"},
        {"ja", "\uAE40\uBBFC\uC900", "NotoSansCJKkr-Regular"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.name);
        set(patient, {{"name", c.name}});
        localization().setLanguage(c.language);
        const PdfFile pdf(renderDocument(labReportDocument(*order, store()), {}));
        localization().setLanguage("en");
        std::vector<std::string> cjk;
        for (const auto& [font, embedded] : pdf.fonts())
            if (font.starts_with("NotoSansCJK")) cjk.push_back(font);
        EXPECT_EQ(cjk, std::vector<std::string>{c.font});
        EXPECT_TRUE(plain(pdf.text()).contains(QString::fromUtf8(c.name)));
    }
}

// Lab reports of a Hindi, a Japanese and a Korean laboratory, for a person to look at.
TEST_F(ScriptPrintouts, PagesAsPictures) {
    const struct {
        const char* file;
        BusinessDetails business;
        const char* patient;
        const char* remarks;
    } labs[] = {
        {"hindi-lab-report",
         {"\u0936\u094D\u0930\u0940 \u0928\u093F\u0926\u093E\u0928 \u092A\u094D\u0930\u092F"
          "\u094B\u0917\u0936\u093E\u0932\u093E",
          "\u092E\u0939\u093E\u0924\u094D\u092E\u093E \u0917\u093E\u0902\u0927\u0940 "
          "\u092E\u093E\u0930\u094D\u0917, \u0932\u0916\u0928\u090A",
          "+91 522 555 0101", ""},
         "\u0905\u0928\u093F\u0932 \u0936\u0930\u094D\u092E\u093E",
         "\u0916\u093E\u0932\u0940 \u092A\u0947\u091F \u0928\u092E\u0942\u0928\u093E\u0964"},
        {"japanese-lab-report",
         {"\u3055\u304F\u3089\u81E8\u5E8A\u691C\u67FB\u30BB\u30F3\u30BF\u30FC",
          "\u6771\u4EAC\u90FD\u6E0B\u8C37\u533A 1-2-3", "+81 3 5550 0101", ""},
         "\u5C71\u7530 \u82B1\u5B50",
         "\u7A7A\u8179\u6642\u306E\u691C\u4F53\u3067\u3059\u3002"},
        {"korean-lab-report",
         {"\uD55C\uBE5B \uC9C4\uB2E8\uAC80\uC0AC\uC13C\uD130",
          "\uC11C\uC6B8\uD2B9\uBCC4\uC2DC \uC885\uB85C\uAD6C 12", "+82 2 555 0101", ""},
         "\uAE40\uBBFC\uC900",
         "\uACF5\uBCF5 \uC0C1\uD0DC\uC5D0\uC11C \uCC44\uCDE8\uD55C "
         "\uAC80\uCCB4\uC785\uB2C8\uB2E4."},
    };
    for (const auto& lab : labs) {
        set(patient, {{"name", lab.patient}});
        set(order, {{"remarks", lab.remarks}});
        const PdfFile pdf(renderDocument(labReportDocument(*order, store()), lab.business));
        pdf.writePngs(MEDORA_PNG_DIR, lab.file);
        if (std::string(lab.file).starts_with("hindi")) continue;  // reads back in part
        const QString text = plain(pdf.text());
        for (const char* expected : {lab.business.name.c_str(), lab.patient, lab.remarks})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << lab.file << ": " << expected;
    }
}

}  // namespace
}  // namespace medora::testing
