#pragma once
// The fixed look of every printed page: A4 geometry, colours and type sizes. Geometry is given
// in points and laid out in device units of a fine-grained PDF resolution, so that glyph
// advances are never rounded to whole points.

#include <QColor>

namespace medora::pdf {

inline constexpr int kDotsPerInch = 1200;
inline constexpr double kDotsPerPoint = kDotsPerInch / 72.0;

// Points to device units.
constexpr double pt(double points) {
    return points * kDotsPerPoint;
}

inline constexpr double kPageWidth = 595.28;
inline constexpr double kPageHeight = 841.89;
inline constexpr double kMarginLeft = 36;
inline constexpr double kMarginTop = 36;
inline constexpr double kMarginRight = 36;
inline constexpr double kMarginBottom = 30;
inline constexpr double kContentWidth = kPageWidth - kMarginLeft - kMarginRight;

inline const QColor kAccent{0x0B, 0x6E, 0x99};
inline const QColor kMuted{0x66, 0x70, 0x85};
inline const QColor kRule{0xD0, 0xD8, 0xE2};
inline const QColor kText{0x00, 0x00, 0x00};
inline const QColor kWhite{0xFF, 0xFF, 0xFF};

}  // namespace medora::pdf
