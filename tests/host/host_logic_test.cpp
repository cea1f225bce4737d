// The Windows host's plain decisions: scaling by DPI, the title-bar theme, and reading the
// UTF-16 command line.

#include "host/windows/host_logic.h"

#include <gtest/gtest.h>

namespace medora::windows {
namespace {

TEST(HostLogic, WindowRectangleScalesWithTheMonitorsDpi) {
    const PixelRect logical{10, 10, 1280, 720};
    // Each edge is multiplied by dpi / 96 and the fraction is dropped, not rounded: at 120 the
    // left edge 10 becomes 12.5 and gives 12, at 168 it becomes 17.5 and gives 17, and at 100 the
    // width 1280 becomes 1333.3 and gives 1333.
    const std::pair<unsigned, PixelRect> cases[] = {
        {96, {10, 10, 1280, 720}},   {144, {15, 15, 1920, 1080}}, {120, {12, 12, 1600, 900}},
        {168, {17, 17, 2240, 1260}}, {192, {20, 20, 2560, 1440}}, {100, {10, 10, 1333, 750}},
    };
    for (const auto& [dpi, expected] : cases)
        EXPECT_EQ(physicalRect(logical, dpi), expected) << dpi;
}

TEST(HostLogic, TitleBarIsDarkOnlyWhenAppsUseTheDarkMode) {
    EXPECT_EQ(darkTitleBar(0u), std::optional<bool>(true));
    EXPECT_EQ(darkTitleBar(1u), std::optional<bool>(false));
    // Values other than 0 and 1 count as light too, so only an exact 0 turns the bar dark.
    EXPECT_EQ(darkTitleBar(7u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBar(std::nullopt), std::nullopt) << "unreadable: change nothing";
}

TEST(HostLogic, ArgumentsAreConvertedToUtf8WithoutTheProgram) {
    // The last two arguments hold unpaired surrogates, while the emoji before them is a valid pair
    // in UTF-16.
    const std::vector<std::u16string> commandLine = {u"C:\\Program Files\\Medora\\medora.exe",
                                                     u"--data-dir",
                                                     u"D:\\Läbor\\データ",
                                                     u"--lang",
                                                     u"ar",
                                                     u"\U0001F9EA",
                                                     std::u16string(1, char16_t(0xD800)),
                                                     std::u16string{char16_t(0xDC00), u'a'}};
    // A malformed argument becomes an empty string as a whole, even its valid "a", and keeps its
    // place so that later arguments don't shift. The literal is split after \xA4 because the "b"
    // of "bor" would otherwise be read as another hex digit.
    const std::vector<std::string> expected = {"--data-dir",
                                               "D:\\L\xC3\xA4"
                                               "bor\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF",
                                               "--lang",
                                               "ar",
                                               "\xF0\x9F\xA7\xAA",
                                               "",
                                               ""};
    EXPECT_EQ(startArguments(commandLine), expected);
    // With no program name to skip, the result is simply empty.
    EXPECT_TRUE(startArguments({}).empty());
}

TEST(HostLogic, AnArgumentIsReadUpToItsLimit) {
    const std::u16string longest(kMaxArgumentUnits + 10, u'x');
    // Overlong input is cut, not refused; "x" takes one byte in UTF-8, so bytes and UTF-16 units
    // agree here.
    EXPECT_EQ(utf8FromUtf16(longest)->size(), kMaxArgumentUnits);
}

}  // namespace
}  // namespace medora::windows
