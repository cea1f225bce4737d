#pragma once
// The Windows host's decisions that are not system calls, as plain functions so that they are
// tested on every platform: window scaling by DPI, the title-bar theme, and the conversion of
// the UTF-16 command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace medora::windows {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// DPI / 96.
double scaleForDpi(unsigned dpi);
// A rectangle in logical pixels in physical pixels at that DPI, each product truncated:
// (10, 10, 1280, 720) at 144 DPI is (15, 15, 1920, 1080).
PixelRect physicalRect(const PixelRect& logical, unsigned dpi);

// The value "AppsUseLightTheme" (nothing when it could not be read) → whether the title bar
// should be dark; nothing means leave the title bar as the system draws it.
std::optional<bool> darkTitleBar(std::optional<uint32_t> appsUseLightTheme);

// At most this many UTF-16 units of an argument are read.
inline constexpr size_t kMaxArgumentUnits = 32767;
// UTF-16 to UTF-8; nothing for an unpaired surrogate.
std::optional<std::string> utf8FromUtf16(std::u16string_view text);
// The program's arguments without the program itself, each converted; one that cannot be
// converted becomes an empty text.
std::vector<std::string> startArguments(const std::vector<std::u16string>& commandLine);

}  // namespace medora::windows
