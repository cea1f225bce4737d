// The screens draw every script of the seventeen languages with the application's fonts: no
// missing-glyph box, no family outside the documents' fallback order. A PNG of a names list
// goes to the build folder for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>

#include "ui/theme/theme.h"

namespace medora::ui::testing {
namespace {

TEST(ScreenFonts, EveryScriptIsDrawnFromTheFallbackOrderWithoutMissingGlyphs) {
    const QStringList names = {
        QString::fromUtf8("Nguy\u1EC5n Th\u1ECB H\u01B0\u01A1ng"),
        QString::fromUtf8("\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432"),
        QString::fromUtf8("\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644"),
        QString::fromUtf8("\u0639\u0645\u0631\u0627\u0646 \u06C1\u0627\u0634\u0645\u06CC"),
        QString::fromUtf8("\u0905\u0928\u093F\u0932 \u0936\u0930\u094D\u092E\u093E"),
        QString::fromUtf8("\u09B0\u09B9\u09BF\u09AE \u0989\u09A6\u09CD\u09A6\u09BF\u09A8"),
        QString::fromUtf8("\u738B\u5C0F\u660E"),
        QString::fromUtf8("\u5C71\u7530\u306F\u306A\u3053"),
        QString::fromUtf8("\uAE40\uBBFC\uC900"),
    };
    const QStringList families = interfaceFontFamilies();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTextLayout layout(name, QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            EXPECT_TRUE(families.contains(run.rawFont().familyName()))
                << run.rawFont().familyName().toStdString();
            for (quint32 glyph : run.glyphIndexes()) EXPECT_NE(glyph, 0u) << "a missing glyph";
        }
    }
    QLabel label(names.join(u'\n'));
    label.setContentsMargins(16, 16, 16, 16);
    label.adjustSize();
    QDir().mkpath(MEDORA_PNG_DIR);
    EXPECT_TRUE(label.grab().save(QString(MEDORA_PNG_DIR) + "/scripts.png"));
}

// Naskh is drawn larger on screen so its letters match Public Sans beside them, while a line
// holding Arabic is no taller than before.
TEST(ScreenFonts, ArabicScriptIsScaledToMatchTheLatinText) {
    ASSERT_TRUE(interfaceFontFamilies().contains(kArabicScriptFamily));
    const QString word =
        QString::fromUtf8("\u0632\u064A\u0646\u0628 \u0625\u0642\u0628\u0627\u0644");
    QFont screen = QApplication::font();
    screen.setPixelSize(40);
    QFont naskh(QStringLiteral("Noto Naskh Arabic"));
    naskh.setPixelSize(40);
    QFont scaled(QString::fromLatin1(kArabicScriptFamily));
    scaled.setPixelSize(40);
    ASSERT_EQ(QFontInfo(scaled).family(), kArabicScriptFamily);
    const double ratio = QFontMetricsF(screen).horizontalAdvance(word) /
                         QFontMetricsF(naskh).horizontalAdvance(word);
    EXPECT_NEAR(ratio, kArabicScriptScale, 0.03);
    EXPECT_NEAR(QFontMetricsF(scaled).height(), QFontMetricsF(naskh).height(), 1.0);
    // Its letters now stand about as tall as Public Sans' lower-case letters beside them.
    const double arabic =
        QFontMetricsF(screen).tightBoundingRect(QString::fromUtf8("\u0633\u0645")).height();
    const double latin = QFontMetricsF(screen).tightBoundingRect("xmn").height();
    EXPECT_GT(arabic, 0.85 * latin);
    // Bytes that are not a font are refused, not patched.
    EXPECT_TRUE(scaledFontData(QByteArray("not a font at all"), 1.2, "X", "Regular").isEmpty());
}

}  // namespace
}  // namespace medora::ui::testing
