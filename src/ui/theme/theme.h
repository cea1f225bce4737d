#pragma once
// The two themes, built by one rule from their seed colours, and the one place where the
// interface's colours, sizes and style sheet come from. Widgets never pick colours themselves.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

class QApplication;

namespace medora::ui {

struct Theme {
    bool isDark = false;
    QColor seed;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor background;  // page and app bar
    QColor surface;     // cards, inputs, menus
    QColor text;
    QColor secondaryText;
    QColor outline;
    QColor outlineVariant;
    QColor errorTone;
    QColor selection;  // the selected navigation entry

    static Theme lightTheme();
    static Theme darkTheme();
    static Theme forMode(bool dark) { return dark ? darkTheme() : lightTheme(); }

    // Sizes shared by every screen, in logical pixels.
    static constexpr int kCardRadius = 14;
    static constexpr int kButtonRadius = 10;
    static constexpr int kInputRadius = 4;
    static constexpr int kButtonMinSize = 48;
    static constexpr int kRailCompactWidth = 88;
    static constexpr int kRailExtendedWidth = 220;

    // The scroll bars' handle.
    QColor scrollHandle() const;
    QString styleSheet() const;
};

// Whether the desktop asks for dark: $MEDORA_THEME ("light" or "dark") when set, else the
// lightness of the platform's own window colour.
bool desktopPrefersDark();

// The palette, font and style sheet of `theme` for the whole application.
void applyTheme(QApplication& app, const Theme& theme);

// PublicSans, then Noto Naskh Arabic for Arabic script (drawn kArabicScriptScale times larger,
// so its letters match the Latin ones beside them), loaded from the assets on first use; the
// system's family when the files are missing.
QStringList interfaceFontFamilies();
inline constexpr double kArabicScriptScale = 1.2;
inline constexpr const char* kArabicScriptFamily = "Medora Naskh";

// A copy of a TrueType font whose glyphs draw `scale` times larger at the same size, with its
// line heights kept in pixels, under the given family and style names. Empty when the data is
// not a font it can read.
QByteArray scaledFontData(const QByteArray& font, double scale, const QString& family,
                          const QString& style);

}  // namespace medora::ui
