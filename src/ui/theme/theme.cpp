/*
 * Derives the light and dark colour sets from a seed colour each, and turns a set into the
 * palette, font and style sheet of the whole application. applyTheme() is where these meet: it
 * takes the colours from the Theme it is given, the sheet from styleSheet() and the families from
 * interfaceFontFamilies(). The font list is built once per process, and for it scaledFontData()
 * rewrites a font file in memory so that Arabic script appears larger at the same pixel size.
 */
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>
#include <cstdint>

#include "documents/pdf/document_fonts.h"

namespace medora::ui {

namespace {

// The scheme's roles from the seed: the seed's hue at fixed tones, as tonal palettes do.
QColor tone(const QColor& seed, double lightness, double saturationScale = 1.0) {
    // The seed's own lightness is read but not used: the caller's tone replaces it.
    float h, s, l;
    seed.toHsl().getHslF(&h, &s, &l);
    // For #0681AE the saturation is about 0.93, so a scale of 0.15 leaves about 0.14: a grey with
    // a hint of the seed's hue.
    return QColor::fromHslF(h, std::min(1.0, s * saturationScale), lightness);
}

QString rgba(const QColor& c, double alpha) {
    // Two fixed decimals, so an alpha of 0.6 is written 0.60. Without an L in the marker, arg()
    // writes a decimal point in every locale, as the style sheet needs.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(alpha, 0, 'f', 2);
}

}  // namespace

Theme Theme::lightTheme() {
    Theme t;
    t.isDark = false;
    t.seed = QColor("#0681AE");
    // On a light page the primary is dark enough to carry white text, and text sits near the black
    // end at 0.10.
    t.primary = tone(t.seed, 0.36);
    t.onPrimary = Qt::white;
    t.primaryContainer = tone(t.seed, 0.90, 0.8);
    t.background = QColor("#F4F9FB");
    t.surface = Qt::white;
    t.text = tone(t.seed, 0.10, 0.25);
    t.secondaryText = tone(t.seed, 0.33, 0.15);
    t.outline = tone(t.seed, 0.50, 0.12);
    t.outlineVariant = tone(t.seed, 0.80, 0.15);
    t.errorTone = QColor("#B4382A");
    t.selection = tone(t.seed, 0.88, 0.7);
    return t;
}

Theme Theme::darkTheme() {
    Theme t;
    t.isDark = true;
    t.seed = QColor("#099FD5");
    // The tones run the other way from the light theme: a light primary at 0.72 carries dark text
    // at 0.14, and text on the page rises to 0.90.
    t.primary = tone(t.seed, 0.72);
    t.onPrimary = tone(t.seed, 0.14);
    t.primaryContainer = tone(t.seed, 0.26, 0.8);
    t.background = QColor("#0B1418");
    t.surface = QColor("#13201F").lighter(105);
    t.text = tone(t.seed, 0.90, 0.2);
    t.secondaryText = tone(t.seed, 0.74, 0.15);
    t.outline = tone(t.seed, 0.56, 0.12);
    t.outlineVariant = tone(t.seed, 0.30, 0.15);
    t.errorTone = QColor("#FF8A7A");
    t.selection = tone(t.seed, 0.28, 0.7);
    return t;
}

QColor Theme::scrollHandle() const {
    // Plainly visible on the page in both themes, quieter than the text.
    return isDark ? tone(seed, 0.58, 0.2) : tone(seed, 0.62, 0.2);
}

QString Theme::styleSheet() const {
    // name() gives #rrggbb and drops any alpha, so translucent colours go through rgba() instead.
    const QString bg = background.name(), sf = surface.name(), tx = text.name(),
                  sec = secondaryText.name(), pr = primary.name(), onPr = onPrimary.name(),
                  ov = rgba(outlineVariant, 0.6), ol = outline.name(), err = errorTone.name();
    // arg() fills the lowest numbered markers left, so values are matched by order: the first call
    // fills %1 to %9, the three single calls %10 to %12, the next %13 to %17 and the last %18 to
    // %21. Dropping a number from the sheet altogether would shift every later value by one. Rules
    // that select on a property such as invalid="true" are matched when a widget is polished, so
    // changing the property later needs a repolish.
    return QStringLiteral(R"(
QWidget#appRoot, QWidget#homeShell, QWidget[page="true"], QScrollArea, QScrollArea > QWidget > QWidget { background: %1; color: %3; }
QWidget#shellAppBar, QWidget#formAppBar { background: %1; }
QLabel[role="secondary"] { color: %4; }
QLabel[role="title"] { font-size: 20px; font-weight: 600; }
QLabel[role="appName"] { font-weight: 700; }
QLabel[role="help"] { color: %4; font-size: 12px; }
QLabel[role="fieldError"] { color: %9; font-size: 12px; }
QFrame[card="true"] { background: %2; border: 1px solid %7; border-radius: %10px; }
QFrame[card="stats"] { background: %18; border: none; border-radius: %10px; }
QPushButton[tonal="true"] { background: %19; color: %3; }
QListView[recordRows="true"] { background: transparent; border: none; }
QFrame#railDivider { background: %7; max-width: 1px; min-width: 1px; }
QPushButton { min-height: %12px; min-width: %12px; border-radius: %11px; padding: 0 18px; }
QPushButton[filled="true"] { background: %5; color: %6; font-weight: 600; border: none; }
QPushButton[filled="true"]:focus { border: 2px solid %3; }
QPushButton[outlined="true"] { background: transparent; color: %5; border: 1px solid %8; }
QPushButton[outlined="true"]:focus { border: 2px solid %5; }
QToolButton { border: none; border-radius: 20px; padding: 8px; color: %3; }
QToolButton:hover, QToolButton:focus { background: %13; }
QLineEdit, QPlainTextEdit, QComboBox { background: %2; color: %3; border: 1px solid %8; border-radius: 4px; padding: 8px 10px; min-height: 24px; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox::down-arrow { image: url(%17); width: 20px; height: 20px; }
QComboBox QAbstractItemView { background: %2; color: %3; selection-background-color: %13; selection-color: %3; }
QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %5; }
QLineEdit[invalid="true"], QPlainTextEdit[invalid="true"], QComboBox[invalid="true"] { border: 2px solid %9; }
QPushButton[role="refBox"] { background: %2; color: %3; border: 1px solid %8; border-radius: 4px; padding: 8px 36px 8px 10px; min-height: 24px; text-align: left; }
QPushButton[role="refBox"]:focus { border: 2px solid %5; }
QPushButton[role="refBox"][invalid="true"] { border: 2px solid %9; }
QFrame#refPicker { background: %2; border: 1px solid %8; border-radius: 4px; }
QListView#pickerList { background: %2; border: none; outline: none; }
QListWidget[navigation="true"] { background: %1; border: none; outline: none; padding: 8px 4px; }
QListWidget[navigation="true"]::item { border-radius: 16px; padding: 8px 10px; color: %3; }
QListWidget[navigation="true"]::item:selected { background: %13; color: %3; }
QListWidget[navigation="true"]::item:hover:!selected { background: %16; }
QToolButton::menu-indicator { image: none; width: 0; }
QListView#recordList { background: %2; border: 1px solid %7; border-radius: 14px; padding: 4px; }
QListView#recordList::item { padding: 10px 12px; border-bottom: 1px solid %7; }
QListView#recordList::item:selected { background: %13; color: %3; }
QCheckBox { spacing: 10px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %8; border-radius: 4px; background: %2; }
QCheckBox::indicator:checked { background: %5; border-color: %5; image: url(%21); }
QLabel#messageBar { background: %3; color: %1; border-radius: 4px; padding: 14px 16px; }
QFrame#errorNotice { background: %14; border: 1px solid %15; border-radius: 10px; }
QLabel#errorNoticeText { color: %9; }
QCalendarWidget QWidget#qt_calendar_navigationbar { background: %19; }
QCalendarWidget QToolButton { color: %3; font-weight: 600; padding: 6px 10px; border-radius: 8px; }
QCalendarWidget QToolButton:hover, QCalendarWidget QToolButton:focus { background: %13; }
QCalendarWidget QMenu { background: %2; color: %3; }
QCalendarWidget QMenu::item:selected { background: %13; color: %3; }
QCalendarWidget QSpinBox { background: %2; color: %3; border: 1px solid %8; border-radius: 4px; padding: 2px 6px; selection-background-color: %5; selection-color: %6; }
QCalendarWidget QAbstractItemView { background: %2; color: %3; selection-background-color: %5; selection-color: %6; outline: none; }
QCalendarWidget QAbstractItemView:disabled { color: %4; }
QScrollBar:vertical { background: transparent; width: 12px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; }
QScrollBar::handle:vertical { background: %20; border-radius: 4px; min-height: 32px; margin: 2px 2px; }
QScrollBar::handle:horizontal { background: %20; border-radius: 4px; min-width: 32px; margin: 2px 2px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %4; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)")
        .arg(bg, sf, tx, sec, pr, onPr, ov, ol, err)
        .arg(kCardRadius)
        .arg(kButtonRadius)
        .arg(kButtonMinSize)
        .arg(selection.name(), rgba(errorTone, 0.08), rgba(errorTone, 0.40), rgba(selection, 0.5),
             documentAssetsDirectory() + "/icons/arrow-drop-down.svg")
        .arg(rgba(primaryContainer, 0.35), primaryContainer.name(), scrollHandle().name(),
             // A tick on the filled box, in the colour drawn on the primary.
             documentAssetsDirectory() +
                 (isDark ? "/icons/check-dark-theme.svg" : "/icons/check-light-theme.svg"));
}

// Call this before applyTheme(): that sets the application palette, and the window colour read
// here would then be the theme's own and no longer the desktop's. Any other value of the variable
// falls through to the palette.
bool desktopPrefersDark() {
    const QByteArray forced = qgetenv("MEDORA_THEME");
    if (forced == "dark") return true;
    if (forced == "light") return false;
    // Qt 6.4 has no colour-scheme hint; the platform theme's own palette tells the same.
    const QPalette platform = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so the cut is at the middle: a window colour of #F0F0F0 gives
    // 240 and counts as light.
    return platform.color(QPalette::Window).lightness() < 128;
}

// May be called again to switch themes: palette, font and sheet are replaced as a whole, while the
// widget style is set on the first call only.
void applyTheme(QApplication& app, const Theme& theme) {
    static const bool styled = [&app] {
        // The application takes ownership of the style. If Fusion cannot be created, the current
        // style stays.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
        return true;
    }();
    (void)styled;
    QPalette p;
    p.setColor(QPalette::Window, theme.background);
    p.setColor(QPalette::WindowText, theme.text);
    p.setColor(QPalette::Base, theme.surface);
    p.setColor(QPalette::AlternateBase, theme.background);
    p.setColor(QPalette::Text, theme.text);
    p.setColor(QPalette::PlaceholderText, theme.secondaryText);
    p.setColor(QPalette::Button, theme.surface);
    p.setColor(QPalette::ButtonText, theme.text);
    p.setColor(QPalette::Highlight, theme.primary);
    p.setColor(QPalette::HighlightedText, theme.onPrimary);
    // Tooltips swap the page's text and background colours, so they stand out from it.
    p.setColor(QPalette::ToolTipBase, theme.text);
    p.setColor(QPalette::ToolTipText, theme.background);
    p.setColor(QPalette::Link, theme.primary);
    p.setColor(QPalette::Mid, theme.outline);
    // Setting a role without a group sets it for all groups, so the disabled colours must come
    // after the general ones above.
    p.setColor(QPalette::Disabled, QPalette::Text, theme.secondaryText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, theme.secondaryText);
    app.setPalette(p);
    QFont font;
    // Families are tried in order for each character, which is how one font setting serves both
    // Latin and Arabic script.
    font.setFamilies(interfaceFontFamilies());
    font.setPixelSize(14);
    app.setFont(font);
    app.setStyleSheet(theme.styleSheet());
}

namespace {

// Font files store numbers high byte first: 0x03 0xE8 reads as 1000. The bytes are made unsigned
// before the shift, since a plain char of 0xE8 may be negative. The caller must make sure that at
// + 1 is inside the data.
uint16_t readU16(const QByteArray& data, qsizetype at) {
    return uint16_t((uint8_t(data[at]) << 8) | uint8_t(data[at + 1]));
}

uint32_t readU32(const QByteArray& data, qsizetype at) {
    // The high half is widened before the shift; as a promoted int it could run into the sign bit.
    return (uint32_t(readU16(data, at)) << 16) | readU16(data, at + 2);
}

void writeU16(QByteArray& data, qsizetype at, uint16_t value) {
    data[at] = char(value >> 8);
    data[at + 1] = char(value & 0xFF);
}

void writeU32(QByteArray& data, qsizetype at, uint32_t value) {
    writeU16(data, at, uint16_t(value >> 16));
    writeU16(data, at + 2, uint16_t(value & 0xFFFF));
}

// A name table with the family, style, full and PostScript names, in Windows' English entries.
QByteArray nameTable(const QString& family, const QString& style) {
    // A PostScript name may not contain spaces: "Medora Naskh" with "Bold" becomes
    // "MedoraNaskh-Bold".
    const QString postScript = QString(family).remove(' ') + "-" + style;
    // The records must be sorted by name id, so keep these in ascending order.
    const std::pair<uint16_t, QString> names[] = {
        {1, family}, {2, style}, {4, family + " " + style}, {6, postScript}};
    const int count = int(std::size(names));
    // A 6 byte header and four records of 12 bytes make 54, which is also where the strings start.
    // The format field at offset 0 stays zero.
    QByteArray table(6 + 12 * count, '\0');
    QByteArray strings;
    writeU16(table, 2, uint16_t(count));
    writeU16(table, 4, uint16_t(table.size()));
    for (int i = 0; i < count; ++i) {
        QByteArray utf16;
        // UTF-16 with the high byte first, so the 12 letters of "Medora Naskh" take 24 bytes.
        for (QChar c : names[i].second) utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode());
        const qsizetype at = 6 + 12 * i;
        writeU16(table, at, 3);           // Windows
        writeU16(table, at + 2, 1);       // Unicode BMP
        writeU16(table, at + 4, 0x0409);  // English
        writeU16(table, at + 6, names[i].first);
        writeU16(table, at + 8, uint16_t(utf16.size()));
        // Counted from the start of the string area and taken before this string is appended: the
        // family is at 0, and the style follows at 24.
        writeU16(table, at + 10, uint16_t(strings.size()));
        strings += utf16;
    }
    return table + strings;
}

}  // namespace

// Enlarges the glyphs without touching an outline, by lowering the number of units that make up
// the em. With scale 1.2, 1000 units become 833, so an advance of 600 units at 14 pixels grows
// from 8.4 to about 10.1 pixels. Line metrics are divided by the same factor to cancel the growth,
// and a new name table is appended. Failure gives an empty array.
QByteArray scaledFontData(const QByteArray& font, double scale, const QString& family,
                          const QString& style) {
    // Also catches the empty data of a font file that could not be opened.
    if (font.size() < 12 || scale <= 0) return {};
    const uint16_t tables = readU16(font, 4);
    // The whole directory, 16 bytes per table after the 12 byte header, must be present before an
    // entry is read.
    if (font.size() < 12 + 16 * qsizetype(tables)) return {};
    // The first write gives out its own copy, so font keeps the original values and all reads
    // below use it.
    QByteArray out = font;
    const auto scaled = [scale](int value) { return int(std::lround(value / scale)); };
    qsizetype nameEntry = -1;
    bool sized = false;
    for (uint16_t i = 0; i < tables; ++i) {
        const qsizetype entry = 12 + 16 * qsizetype(i);
        const QByteArray tag = font.mid(entry, 4);
        const qsizetype at = readU32(font, entry + 8);
        const qsizetype length = readU32(font, entry + 12);
        // This check, with the minimum length in each branch below, keeps the fixed offsets inside
        // the data.
        if (at + length > font.size()) return {};
        if (tag == "head" && length >= 20) {
            // Fewer units to the em: every outline and advance is `scale` times larger.
            const int units = scaled(readU16(font, at + 18));
            // 16 is the smallest em size the TrueType format allows.
            if (units < 16) return {};
            writeU16(out, at + 18, uint16_t(units));
            sized = true;
        } else if (tag == "hhea" && length >= 10) {
            // The line's height stays what it was in pixels.
            for (int field : {4, 6, 8})
                writeU16(out, at + field,
                         uint16_t(int16_t(scaled(int16_t(readU16(font, at + field))))));
        } else if (tag == "OS/2" && length >= 78) {
            // These three are signed, so they pass through int16_t before scaling: a descender of
            // -300 becomes -250 at scale 1.2, where the raw 65236 would give 54363.
            for (int field : {68, 70, 72})
                writeU16(out, at + field,
                         uint16_t(int16_t(scaled(int16_t(readU16(font, at + field))))));
            // The two Windows metrics are unsigned and are scaled as they are.
            for (int field : {74, 76})
                writeU16(out, at + field, uint16_t(scaled(readU16(font, at + field))));
        } else if (tag == "name") {
            // Only noted here, since the new table's position is not known until the end.
            nameEntry = entry;
        }
    }
    // Both tables are required: without "head" nothing was enlarged, and without "name" the copy
    // would keep the original's family name.
    if (!sized || nameEntry < 0) return {};
    // The new names go at the end; the directory points there.
    while (out.size() % 4) out += '\0';
    const QByteArray names = nameTable(family, style);
    // Only the directory entry moves; the old names stay in the data, but nothing points to them
    // any more.
    writeU32(out, nameEntry + 8, uint32_t(out.size()));
    writeU32(out, nameEntry + 12, uint32_t(names.size()));
    out += names;
    return out;
}

QStringList interfaceFontFamilies() {
    // The document fonts are the interface's fonts too. Naskh's letters are small beside Public
    // Sans at the same size, so the screens draw Arabic script from a copy of it scaled up to
    // match; documents keep the font as it is.
    static const QStringList families = [] {
        // A copy, so the insertion below leaves the document font cache's list unchanged.
        QStringList found = documentFontCache().fonts().families;
        // The result is kept for the life of the process, this fallback included, so the
        // application must exist before the first call.
        if (found.isEmpty()) return QStringList{QApplication::font().family()};
        const qsizetype naskh = found.indexOf(QStringLiteral("Noto Naskh Arabic"));
        if (naskh < 0) return found;
        bool loaded = true;
        // Each word serves both as the file name's ending and as the style name written into the
        // copy.
        for (const char* style : {"Regular", "Bold"}) {
            QFile file(documentAssetsDirectory() + "/fonts/NotoNaskhArabic-" + style + ".ttf");
            const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            const QByteArray scaled =
                scaledFontData(data, kArabicScriptScale, kArabicScriptFamily, style);
            // Once one style fails, the && skips registering the next, and the enlarged family is
            // left out of the list.
            loaded = loaded && !scaled.isEmpty() &&
                     QFontDatabase::addApplicationFontFromData(scaled) >= 0;
        }
        // Goes in just before the original: with Naskh at index 1, the copy takes 1 and the
        // original moves to 2, where it still serves as a fallback.
        if (loaded) found.insert(naskh, kArabicScriptFamily);
        return found;
    }();
    return families;
}

}  // namespace medora::ui
