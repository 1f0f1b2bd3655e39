/*
 * Holds the terminal's look as a value with defaults and derives changed copies through copyWith,
 * where each field left unset in Changes keeps its current value; equality compares all four
 * fields.
 */
#pragma once

#include <optional>

namespace tessivar::settings {

enum class TerminalFont { inter = 0, jetBrainsMono = 1 };

// The terminal's look: green intensity, text size, font and line density.
struct TerminalPrefs {
    double greenIntensity = 0.7;
    double fontSize = 14.0;
    TerminalFont font = TerminalFont::jetBrainsMono;
    double density = 1.0;

    struct Changes {
        std::optional<double> greenIntensity = std::nullopt;
        std::optional<double> fontSize = std::nullopt;
        std::optional<TerminalFont> font = std::nullopt;
        std::optional<double> density = std::nullopt;
    };
    // Example: on the defaults, copyWith({.fontSize = 16.0}) gives 0.7, 16.0, jetBrainsMono and
    // 1.0.
    TerminalPrefs copyWith(const Changes &c) const {
        return {c.greenIntensity.value_or(greenIntensity), c.fontSize.value_or(fontSize),
                c.font.value_or(font), c.density.value_or(density)};
    }

    bool operator==(const TerminalPrefs &) const = default;
};

} // namespace tessivar::settings
