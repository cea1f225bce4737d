#pragma once
// The two themes, built by one rule from their seed colours, and the one place where the
// interface's colours, sizes and style sheet come from. Widgets never pick colours themselves.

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

    QString styleSheet() const;
};

// Whether the desktop asks for dark: $MEDORA_THEME ("light" or "dark") when set, else the
// lightness of the platform's own window colour.
bool desktopPrefersDark();

// The palette, font and style sheet of `theme` for the whole application.
void applyTheme(QApplication& app, const Theme& theme);

// PublicSans, then Noto Naskh Arabic for Arabic script, loaded from the assets on first use;
// the system's family when the files are missing.
QStringList interfaceFontFamilies();

}  // namespace medora::ui
