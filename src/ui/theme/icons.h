#pragma once
// Icons by name, drawn from the Material Icons font in the assets, in the theme's colours. The
// definition names its icons ("flask-outline"); the screens name theirs by role ("dashboard").
// An unknown name draws a plain dot, so a new definition never shows a broken image.

#include <QColor>
#include <QIcon>
#include <string_view>

namespace medora::ui {

QIcon themedIcon(std::string_view name, const QColor& color, int size = 24);
// The font's code point for a name, or 0 when there is none.
char16_t iconCodePoint(std::string_view name);

}  // namespace medora::ui
