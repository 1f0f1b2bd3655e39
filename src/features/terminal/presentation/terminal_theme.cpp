/*
 * Turns the user's terminal preferences into the colours and font description the terminal view
 * paints with. foreground blends each byte of the background colour toward the bright terminal
 * colour by a factor taken from the green-intensity setting. theme fills the cursor, selection,
 * text, background and highlight colours. style copies size and density, picks one of two font
 * families and attaches a fixed fallback list. All three functions are static and keep no state,
 * so the view calls them again on every change of preferences.
 */
#include "terminal_theme.h"

#include "core/theme/app_palette.h"

#include <algorithm>
#include <cmath>

namespace tessivar::terminal {

namespace {

namespace palette = theme::palette;

// Replaces only the alpha byte and keeps the RGB bytes: opacity 0.3 gives lround(76.5) = 77 as the
// alpha.
std::uint32_t withOpacity(std::uint32_t argb, double opacity) {
    const auto alpha = static_cast<std::uint32_t>(std::lround(255.0 * opacity));
    return (alpha << 24) | (argb & 0x00FFFFFFu);
}

} // namespace

std::uint32_t TerminalThemeBuilder::foreground(double greenIntensity) {
    // NaN becomes 0 and anything outside 0..1 is clamped, so t always lies in 0.2..1.0; an
    // intensity of 0.5 gives t = 0.6.
    const double g = std::isnan(greenIntensity) ? 0.0 : std::clamp(greenIntensity, 0.0, 1.0);
    const double t = g * 0.8 + 0.2;
    std::uint32_t out = 0;
    // All four bytes, alpha included, are interpolated from shift 24 down, and each is rounded and
    // clamped to 0..255; with t = 1 the result is exactly terminalBright.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double from = ((palette::terminalBackground >> shift) & 0xFF) / 255.0;
        const double to = ((palette::terminalBright >> shift) & 0xFF) / 255.0;
        const double v = from + (to - from) * t;
        out |= static_cast<std::uint32_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)) << shift;
    }
    return out;
}

TerminalTheme TerminalThemeBuilder::theme(const settings::TerminalPrefs &prefs) {
    TerminalTheme theme;
    theme.cursor = palette::terminalBright;
    theme.selection = withOpacity(palette::accent, 0.3);
    theme.foreground = foreground(prefs.greenIntensity);
    theme.background = palette::terminalBackground;
    // The terminal's own table: some entries share a value with the app's palette, not its
    // role, so they stay numbers.
    theme.ansi = {
        0xFF1A1A1A, 0xFFFF5555, 0xFF33FF77, 0xFFF5A623, 0xFF7FD0FF, 0xFFC77DFF,
        0xFF7FD0FF, 0xFFE5E5E5, 0xFF8A8A8A, 0xFFFF5555, 0xFF33FF77, 0xFFF5A623,
        0xFF7FD0FF, 0xFFC77DFF, 0xFF7FD0FF, 0xFFFFFFFF,
    };
    theme.highlights = {palette::warning, palette::accent, palette::terminalBackground};
    return theme;
}

TerminalTextStyle TerminalThemeBuilder::style(const settings::TerminalPrefs &prefs) {
    TerminalTextStyle style;
    style.fontSize = prefs.fontSize;
    style.lineHeight = prefs.density;
    // Only the inter setting selects the sans family; every other font value selects the mono one.
    style.fontFamily = prefs.font == settings::TerminalFont::inter ? QStringLiteral("TessivarSans")
                                                                   : QStringLiteral("TessivarMono");
    // Searched only for glyphs the main face lacks.
    style.fallbackFamilies = {
        QStringLiteral("Menlo"),
        QStringLiteral("Monaco"),
        QStringLiteral("Consolas"),
        QStringLiteral("Liberation Mono"),
        QStringLiteral("Courier New"),
        QStringLiteral("Noto Sans Mono CJK SC"),
        QStringLiteral("Noto Sans Mono CJK TC"),
        QStringLiteral("Noto Sans Mono CJK KR"),
        QStringLiteral("Noto Sans Mono CJK JP"),
        QStringLiteral("Noto Sans Mono CJK HK"),
        QStringLiteral("Noto Color Emoji"),
        QStringLiteral("Noto Sans Symbols"),
        QStringLiteral("monospace"),
        QStringLiteral("sans-serif"),
    };
    return style;
}

} // namespace tessivar::terminal
