#pragma once

#include "features/settings/domain/terminal_prefs.h"
#include "features/terminal/emulator/terminal_palette.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tessivar::terminal {

// Font of the terminal view: size in logical pixels, line height as a multiple of it.
struct TerminalTextStyle {
    double fontSize = 14.0;
    double lineHeight = 1.0;
    QString fontFamily;
    QStringList fallbackFamilies;

    bool operator==(const TerminalTextStyle &) const = default;
};

// Turns the user's terminal preferences into the view's colours and font: green text on a
// near-black screen, its brightness following the green-intensity setting.
class TerminalThemeBuilder {
public:
    static TerminalTheme theme(const settings::TerminalPrefs &prefs);
    static TerminalTextStyle style(const settings::TerminalPrefs &prefs);
    // The text colour, 0xAARRGGBB: never darker than a fifth of the way to full green.
    static std::uint32_t foreground(double greenIntensity);
};

} // namespace tessivar::terminal
