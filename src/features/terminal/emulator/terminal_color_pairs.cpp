/*
 * Gives each distinct 24-bit colour pair one table number and reuses it for repeats.
 */
#include "terminal_color_pairs.h"

namespace tessivar::terminal {

std::uint32_t TerminalColorPairs::tablePair(std::uint32_t foreground, std::uint32_t background) {
    // The next free number is offered, but it is kept only when the key is new; so number minus
    // kTableBase always indexes the pair's slot in m_table.
    const auto [it, added] = m_numbers.try_emplace(
        tableKey(foreground, background), kTableBase + static_cast<std::uint32_t>(m_table.size()));
    if (added)
        m_table.emplace_back(foreground, background);
    return it->second;
}

} // namespace tessivar::terminal
