#pragma once

namespace tessivar::theme {

// A text style: 0 or a negative value means "inherited from the surrounding text".
struct TextStyleDef {
    enum Face { inter, jetBrainsMono } face;
    double size = 0;
    int weight = 0; // CSS weight: 400 normal, 500 medium, 600 semi-bold, 700 bold
    double spacing = 0;
    double height = 0;
};

inline constexpr double defaultTextSize = 14;

namespace typography {
inline constexpr TextStyleDef ui{TextStyleDef::inter};
inline constexpr TextStyleDef mono{TextStyleDef::jetBrainsMono};
inline constexpr TextStyleDef monoLabel{TextStyleDef::jetBrainsMono, 11, 500, 1.6, 1.4};
inline constexpr TextStyleDef monoSub{TextStyleDef::jetBrainsMono, 12, 400};
inline constexpr TextStyleDef pill{TextStyleDef::jetBrainsMono, 10, 500, 0.8};
// The text theme's changed styles (sizes of the material type scale).
inline constexpr TextStyleDef titleLarge{TextStyleDef::inter, 22, 700, -0.3};
inline constexpr TextStyleDef titleMedium{TextStyleDef::inter, 16, 600};
inline constexpr TextStyleDef bodyMedium{TextStyleDef::inter, 14, 400};
inline constexpr TextStyleDef appBarTitle{TextStyleDef::inter, 18, 700, -0.2};
} // namespace typography

} // namespace tessivar::theme
