/*
 * Fills the 256-entry palette: slots 0 to 15 copy the theme's sixteen colours, 16 to 231 the 6×6×6
 * cube, 232 to 255 a grey ramp.
 */
#include "terminal_palette.h"

namespace tessivar::terminal {

TerminalPalette::TerminalPalette(const TerminalTheme &theme) : m_theme(theme) {
    for (int i = 0; i < 16; ++i)
        m_colors[static_cast<std::size_t>(i)] = theme.ansi[static_cast<std::size_t>(i)];
    static constexpr std::uint32_t levels[6] = {0, 95, 135, 175, 215, 255};
    for (int i = 0; i < 216; ++i) {
        // Index i is split in base 6 into red, green and blue; e.g. i=100 gives levels 2, 4, 4, so
        // 0xFF87D7D7.
        const std::uint32_t r = levels[i / 36], g = levels[(i / 6) % 6], b = levels[i % 6];
        m_colors[static_cast<std::size_t>(16 + i)] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
    for (int i = 0; i < 24; ++i) {
        const auto v = static_cast<std::uint32_t>(8 + 10 * i);
        m_colors[static_cast<std::size_t>(232 + i)] = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
}

} // namespace tessivar::terminal
