#pragma once

#include <cstdint>

namespace tessivar::theme {

// A text style: 0 or a negative value means "inherited from the surrounding text".
struct TextStyleDef {
    enum Face { inter, jetBrainsMono } face;
    double size = 0;
    int weight = 0; // CSS weight: 400 normal, 500 medium, 600 semi-bold, 700 bold
    double spacing = 0;
    double height = 0;
    std::uint32_t color = 0; // 0: inherited or given by the caller
};

inline constexpr double defaultTextSize = 14;

namespace typography {
inline constexpr TextStyleDef ui{TextStyleDef::inter};
inline constexpr TextStyleDef mono{TextStyleDef::jetBrainsMono};
inline constexpr TextStyleDef monoLabel{
    TextStyleDef::jetBrainsMono, 11, 500, 1.6, 1.4, 0xFF8A8A8A};
inline constexpr TextStyleDef monoSub{TextStyleDef::jetBrainsMono, 12, 400, 0, 0, 0xFF8A8A8A};
inline constexpr TextStyleDef pill{TextStyleDef::jetBrainsMono, 10, 500, 0.8};
// The text theme's changed styles (sizes of the material type scale).
inline constexpr TextStyleDef titleLarge{TextStyleDef::inter, 22, 700, -0.3, 0, 0xFFE5E5E5};
inline constexpr TextStyleDef titleMedium{TextStyleDef::inter, 16, 600, 0, 0, 0xFFE5E5E5};
inline constexpr TextStyleDef bodyMedium{TextStyleDef::inter, 14, 400, 0, 0, 0xFFE5E5E5};
inline constexpr TextStyleDef bodySmall{TextStyleDef::inter, 12, 400, 0, 0, 0xFF8A8A8A};
inline constexpr TextStyleDef labelLarge{TextStyleDef::inter, 14, 600};
inline constexpr TextStyleDef appBarTitle{TextStyleDef::inter, 18, 700, -0.2, 0, 0xFFE5E5E5};
} // namespace typography

} // namespace tessivar::theme
