#pragma once

#include <cstdint>

namespace tessivar::terminal {

// A colour as the remote program asked for it: the default colour, an index into the
// 256-colour palette, or a 24-bit value. Kept unresolved so a theme change repaints
// existing text in the new colours.
class TerminalColor {
public:
    static constexpr std::uint32_t kDefault = 0;

    static constexpr std::uint32_t indexed(int index) {
        return kIndexedTag | static_cast<std::uint32_t>(index & 0xFF);
    }
    static constexpr std::uint32_t rgb(int r, int g, int b) {
        return kRgbTag | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
               (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
    }
    static constexpr bool isIndexed(std::uint32_t c) { return (c & kTagMask) == kIndexedTag; }
    static constexpr bool isRgb(std::uint32_t c) { return (c & kTagMask) == kRgbTag; }
    static constexpr int index(std::uint32_t c) { return static_cast<int>(c & 0xFF); }
    // 0xFFRRGGBB for an RGB colour.
    static constexpr std::uint32_t argb(std::uint32_t c) { return 0xFF000000u | (c & 0xFFFFFFu); }

private:
    static constexpr std::uint32_t kTagMask = 0xFF000000u;
    static constexpr std::uint32_t kIndexedTag = 0x01000000u;
    static constexpr std::uint32_t kRgbTag = 0x02000000u;
};

} // namespace tessivar::terminal
