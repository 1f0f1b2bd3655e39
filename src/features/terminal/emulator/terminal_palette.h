#pragma once

#include "terminal_color.h"

#include <array>
#include <cstdint>

namespace tessivar::terminal {

// The view's colour slots, 0xAARRGGBB each.
struct TerminalTheme {
    std::uint32_t cursor = 0xFFFFFFFF;
    std::uint32_t selection = 0x80FFFFFF;
    std::uint32_t foreground = 0xFFE5E5E5;
    std::uint32_t background = 0xFF000000;
    // Black, red, green, yellow, blue, magenta, cyan, white, then the bright forms.
    std::array<std::uint32_t, 16> ansi{};
    // Carried for completeness; nothing draws them.
    std::array<std::uint32_t, 3> highlights{};

    bool operator==(const TerminalTheme &) const = default;
};

// Resolves cell colours: the theme's sixteen colours, then xterm's 6×6×6 cube and grey ramp.
class TerminalPalette {
public:
    explicit TerminalPalette(const TerminalTheme &theme);

    std::uint32_t indexed(int index) const {
        return m_colors[static_cast<std::size_t>(index & 0xFF)];
    }
    std::uint32_t foreground(std::uint32_t color) const {
        return resolve(color, m_theme.foreground);
    }
    std::uint32_t background(std::uint32_t color) const {
        return resolve(color, m_theme.background);
    }
    const TerminalTheme &theme() const { return m_theme; }

private:
    std::uint32_t resolve(std::uint32_t color, std::uint32_t fallback) const {
        if (TerminalColor::isIndexed(color))
            return indexed(TerminalColor::index(color));
        if (TerminalColor::isRgb(color))
            return TerminalColor::argb(color);
        return fallback;
    }

    TerminalTheme m_theme;
    std::array<std::uint32_t, 256> m_colors{};
};

} // namespace tessivar::terminal
