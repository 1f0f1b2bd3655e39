#pragma once

#include <cstdint>

namespace tessivar::theme {

// The one palette, as 32-bit ARGB values.
namespace palette {
inline constexpr std::uint32_t background = 0xFF0A0A0A;
inline constexpr std::uint32_t surface = 0xFF161616;
inline constexpr std::uint32_t raised = 0xFF1D1D1D;
inline constexpr std::uint32_t hairline = 0xFF262626;
inline constexpr std::uint32_t textPrimary = 0xFFE5E5E5;
inline constexpr std::uint32_t secondary = 0xFF8A8A8A;
inline constexpr std::uint32_t accent = 0xFF22E36B;
inline constexpr std::uint32_t onAccent = 0xFF03150B;
inline constexpr std::uint32_t error = 0xFFFF5555;
inline constexpr std::uint32_t warning = 0xFFF5A623;
inline constexpr std::uint32_t terminalBackground = 0xFF070707;
inline constexpr std::uint32_t terminalBright = 0xFF33FF77;
} // namespace palette

// Window width, in logical pixels, from which the shell shows a navigation rail.
inline constexpr int railMinWidth = 720;

} // namespace tessivar::theme
