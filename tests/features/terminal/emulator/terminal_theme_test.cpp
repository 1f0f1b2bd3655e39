/*
 * Pins the green-on-black theme: how the text colour follows the green intensity preference, the
 * fixed ARGB values of every other slot and of the sixteen ANSI colours, the text style taken from
 * font, size and density, and the 256-colour palette built on top of the theme.
 */
#include "features/terminal/presentation/terminal_theme.h"

#include <gtest/gtest.h>

using namespace tessivar::terminal;
using tessivar::settings::TerminalFont;
using tessivar::settings::TerminalPrefs;

namespace {
// Colours are 0xAARRGGBB, so each helper shifts its byte down and masks it.
int red(std::uint32_t c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
int green(std::uint32_t c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
int blue(std::uint32_t c) {
    return static_cast<int>(c & 0xFF);
}
int alpha(std::uint32_t c) {
    return static_cast<int>(c >> 24);
}
} // namespace

TEST(TerminalTheme, ForegroundFollowsGreenIntensityBetweenAFifthAndFullGreen) {
    struct Case {
        double intensity;
        int r, g, b;
    };
    // Intensity is clamped to 0..1: anything below 0 gives the 0.0 colour, and anything above 1
    // gives the full green 0x33FF77.
    const Case cases[] = {
        {0.0, 16, 57, 29},  {0.7, 40, 195, 92},      {1.0, 0x33, 0xFF, 0x77}, {-0.5, 16, 57, 29},
        {-100, 16, 57, 29}, {1.5, 0x33, 0xFF, 0x77}, {1e9, 0x33, 0xFF, 0x77},
    };
    for (const Case &c : cases) {
        const std::uint32_t fg = TerminalThemeBuilder::foreground(c.intensity);
        EXPECT_EQ(alpha(fg), 255) << c.intensity;
        EXPECT_EQ(red(fg), c.r) << c.intensity;
        EXPECT_EQ(green(fg), c.g) << c.intensity;
        EXPECT_EQ(blue(fg), c.b) << c.intensity;
    }
    // Brighter with more intensity, all the way.
    for (double g = 0.05; g <= 1.0; g += 0.05)
        EXPECT_GE(green(TerminalThemeBuilder::foreground(g)),
                  green(TerminalThemeBuilder::foreground(g - 0.05)));
}

TEST(TerminalTheme, ThemeSlotsHoldTheGreenOnBlackColours) {
    TerminalPrefs prefs;
    prefs.greenIntensity = 0.0;
    const TerminalTheme theme = TerminalThemeBuilder::theme(prefs);
    EXPECT_EQ(theme.cursor, 0xFF33FF77u);
    // The alpha byte 0x4D is 77, which is 0.3 × 255 = 76.5 rounded up, over the unchanged RGB.
    EXPECT_EQ(theme.selection, 0x4D22E36Bu); // 0xFF22E36B at opacity 0.3
    EXPECT_EQ(theme.foreground, TerminalThemeBuilder::foreground(0.0));
    EXPECT_EQ(theme.background, 0xFF070707u);
    const std::array<std::uint32_t, 16> ansi = {
        0xFF1A1A1A, 0xFFFF5555, 0xFF33FF77, 0xFFF5A623, 0xFF7FD0FF, 0xFFC77DFF,
        0xFF7FD0FF, 0xFFE5E5E5, 0xFF8A8A8A, 0xFFFF5555, 0xFF33FF77, 0xFFF5A623,
        0xFF7FD0FF, 0xFFC77DFF, 0xFF7FD0FF, 0xFFFFFFFF,
    };
    EXPECT_EQ(theme.ansi, ansi);
    const std::array<std::uint32_t, 3> highlights = {0xFFF5A623, 0xFF22E36B, 0xFF070707};
    EXPECT_EQ(theme.highlights, highlights);
    // Only the text colour depends on the preferences.
    prefs.greenIntensity = 1.0;
    TerminalTheme brighter = TerminalThemeBuilder::theme(prefs);
    EXPECT_EQ(brighter.foreground, 0xFF33FF77u);
    // Copying the one preference-driven slot back lets the whole-struct comparison show that
    // nothing else moved.
    brighter.foreground = theme.foreground;
    EXPECT_EQ(brighter, theme);
}

TEST(TerminalTheme, StyleFollowsFontSizeDensityAndFont) {
    const TerminalPrefs defaults;
    const TerminalTextStyle style = TerminalThemeBuilder::style(defaults);
    EXPECT_EQ(style.fontSize, 14.0);
    EXPECT_EQ(style.lineHeight, 1.0);
    EXPECT_EQ(style.fontFamily, QStringLiteral("TessivarMono"));
    const QStringList fallbacks = {
        "Menlo",
        "Monaco",
        "Consolas",
        "Liberation Mono",
        "Courier New",
        "Noto Sans Mono CJK SC",
        "Noto Sans Mono CJK TC",
        "Noto Sans Mono CJK KR",
        "Noto Sans Mono CJK JP",
        "Noto Sans Mono CJK HK",
        "Noto Color Emoji",
        "Noto Sans Symbols",
        "monospace",
        "sans-serif",
    };
    EXPECT_EQ(style.fallbackFamilies, fallbacks);

    TerminalPrefs inter;
    inter.font = TerminalFont::inter;
    inter.fontSize = 18;
    // Density goes straight into lineHeight, and the font choice switches the family while the
    // fallback list stays the same.
    inter.density = 1.4;
    const TerminalTextStyle sans = TerminalThemeBuilder::style(inter);
    EXPECT_EQ(sans.fontFamily, QStringLiteral("TessivarSans"));
    EXPECT_EQ(sans.fontSize, 18.0);
    EXPECT_EQ(sans.lineHeight, 1.4);
    EXPECT_EQ(sans.fallbackFamilies, fallbacks);
}

TEST(TerminalPalette, IndexedColoursFollowXtermsCubeAndGreyRamp) {
    const TerminalPalette palette(TerminalThemeBuilder::theme(TerminalPrefs{}));
    // The sixteen come from the theme; the rest are xterm's.
    EXPECT_EQ(palette.indexed(1), 0xFFFF5555u);
    EXPECT_EQ(palette.indexed(15), 0xFFFFFFFFu);
    struct Case {
        int index;
        std::uint32_t argb;
    };
    // From 16 to 231 the 6×6×6 cube uses levels 0, 95, 135, 175, 215, 255, so 67 = 16 + 36·1 + 6·2
    // + 3 gives 0x5F, 0x87, 0xAF. From 232 the grey ramp starts at 8 and steps by 10, so 244 is 8
    // + 12·10 = 0x80 and 255 is 0xEE.
    const Case cases[] = {{16, 0xFF000000},  {21, 0xFF0000FF},  {67, 0xFF5F87AF},
                          {196, 0xFFFF0000}, {208, 0xFFFF8700}, {231, 0xFFFFFFFF},
                          {232, 0xFF080808}, {244, 0xFF808080}, {255, 0xFFEEEEEE}};
    for (const Case &c : cases)
        EXPECT_EQ(palette.indexed(c.index), c.argb) << c.index;
    // Default preferences give intensity 0.7, so the default foreground is that colour; an
    // explicit RGB colour passes through with full alpha.
    EXPECT_EQ(palette.foreground(TerminalColor::kDefault), TerminalThemeBuilder::foreground(0.7));
    EXPECT_EQ(palette.background(TerminalColor::kDefault), 0xFF070707u);
    EXPECT_EQ(palette.foreground(TerminalColor::rgb(1, 2, 3)), 0xFF010203u);
}
