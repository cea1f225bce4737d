/*
 * Turns an icon name into a QIcon by drawing one glyph of an icon font in the wanted colour.
 * themedIcon() looks the name up in a fixed table, gets the font family, which is loaded on first
 * use, and paints the glyph or a dot when either is missing. The colour is baked into the pixels,
 * so a theme change needs new icons.
 */
#include "ui/theme/icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPixmap>
#include <utility>

#include "documents/pdf/document_fonts.h"

namespace medora::ui {

namespace {

// Searched from the top with an exact, case-sensitive match. Code points must fit in 16 bits, and
// 0 is reserved for "not found".
constexpr std::pair<std::string_view, char16_t> kIcons[] = {
    {"dashboard", 0xe871},
    {"chart", 0xe26b},
    {"gear", 0xe8b8},
    {"plus", 0xe145},
    {"sparkle", 0xe65f},
    {"translate", 0xe8e2},
    {"menu", 0xe5d2},
    {"close", 0xe5cd},
    {"calendar", 0xe935},
    {"error", 0xe001},
    {"keyboard", 0xe312},
    {"back", 0xe5c4},
    {"search", 0xe8b6},
    {"print", 0xe8ad},
    {"save", 0xe161},
    {"restore", 0xe8b3},
    {"sync", 0xe627},
    {"update", 0xe923},
    {"clipboard-outline", 0xe85d},
    {"flask-outline", 0xea4b},
    {"person-outline", 0xe7ff},
    {"medical-case-outline", 0xf109},
    {"microscope-outline", 0xea3a},
    {"note-pen", 0xe745},
    {"banknotes-outline", 0xef63},
    {"double-tick", 0xe877},
    {"chevron-right", 0xe5cc},
    {"chevron-left", 0xe5cb},
    {"chevron-down", 0xe5cf},
    {"more", 0xe5d4},
    {"pencil", 0xe3c9},
    {"bin", 0xe872},
    {"chat-bubble", 0xe0b7},
    {"import", 0xe2c6},
    {"export", 0xe2c4},
};

QString iconFamily() {
    // Runs once per process, and a failed load is remembered too: the family then stays empty and
    // icons are drawn as dots.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(documentAssetsDirectory() +
                                                         "/fonts/MaterialIcons-Regular.ttf");
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}

}  // namespace

char16_t iconCodePoint(std::string_view name) {
    for (const auto& [n, code] : kIcons)
        if (n == name) return code;
    return 0;
}

QIcon themedIcon(std::string_view name, const QColor& color, int size) {
    const qreal ratio = 2.0;  // crisp on scaled screens; Qt scales down for 1x
    // The default size of 24 gives 48 by 48 device pixels, while the drawing below still uses 24
    // logical units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const char16_t code = iconCodePoint(name);
    const QString family = iconFamily();
    if (code && !family.isEmpty()) {
        QFont font(family);
        font.setPixelSize(size);
        painter.setFont(font);
        // Text is drawn with the pen, whereas the dot below is filled with the brush.
        painter.setPen(color);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(code)));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // At size 24 the dot is centred on (12, 12) with a radius of 4.
        painter.drawEllipse(QPointF(size / 2.0, size / 2.0), size / 6.0, size / 6.0);
    }
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace medora::ui
