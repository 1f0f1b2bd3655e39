#pragma once

#include "terminal_color.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessivar::terminal {

// The foreground and background colours of cells, numbered in pairs so that a cell holds
// one 32-bit number for both. Pairs of default and palette colours are numbered by
// arithmetic; pairs with a 24-bit colour go into a table, which is compacted once it
// outgrows the pairs still in use.
class TerminalColorPairs {
public:
    // Default foreground on default background.
    static constexpr std::uint32_t kDefault = 0;

    // The number of the pair of two TerminalColor values.
    std::uint32_t pair(std::uint32_t foreground, std::uint32_t background) {
        if (!TerminalColor::isRgb(foreground) && !TerminalColor::isRgb(background))
            return code(foreground) | (code(background) << kCodeBits);
        return tablePair(foreground, background);
    }
    std::uint32_t foreground(std::uint32_t pair) const {
        return pair < kTableBase ? color(pair & kCodeMask) : m_table[pair - kTableBase].first;
    }
    std::uint32_t background(std::uint32_t pair) const {
        return pair < kTableBase ? color(pair >> kCodeBits) : m_table[pair - kTableBase].second;
    }
    // True when the background is the default one for sure; pairs in the table may be
    // answered false, which is the safe answer for anyone asking whether a cell is blank.
    static constexpr bool hasDefaultBackground(std::uint32_t pair) {
        return pair < kTableBase && (pair >> kCodeBits) == 0;
    }

    // Pairs in the table.
    std::size_t tableSize() const { return m_table.size(); }
    // Whether the next new 24-bit pair should wait for a compaction first.
    bool wantsCompaction() const { return m_table.size() >= m_compactAt; }
    // Keeps only the pairs `inUse` names and renumbers them. `inUse(visit)` calls visit
    // with a reference to every pair number held anywhere; each is rewritten in place.
    template <typename InUse> void compact(InUse inUse);

private:
    static constexpr std::uint32_t kCodeBits = 9;
    static constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;
    static constexpr std::uint32_t kTableBase = 1u << (2 * kCodeBits);
    static constexpr std::size_t kMinCompactAt = 4096;

    // 0 for the default colour, 1 + index for a palette colour.
    static constexpr std::uint32_t code(std::uint32_t c) {
        return TerminalColor::isIndexed(c) ? 1 + static_cast<std::uint32_t>(TerminalColor::index(c))
                                           : 0;
    }
    static constexpr std::uint32_t color(std::uint32_t code) {
        return code == 0 ? TerminalColor::kDefault : TerminalColor::indexed(int(code) - 1);
    }
    std::uint32_t tablePair(std::uint32_t foreground, std::uint32_t background);
    static constexpr std::uint64_t tableKey(std::uint32_t foreground, std::uint32_t background) {
        return (std::uint64_t(foreground) << 32) | background;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_table;
    std::unordered_map<std::uint64_t, std::uint32_t> m_numbers;
    std::size_t m_compactAt = kMinCompactAt;
};

template <typename InUse> void TerminalColorPairs::compact(InUse inUse) {
    constexpr std::uint32_t kUnused = UINT32_MAX;
    std::vector<std::uint32_t> renumbered(m_table.size(), kUnused);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
    inUse([&](std::uint32_t &pair) {
        if (pair < kTableBase)
            return;
        std::uint32_t &to = renumbered[pair - kTableBase];
        if (to == kUnused) {
            to = kTableBase + static_cast<std::uint32_t>(kept.size());
            kept.push_back(m_table[pair - kTableBase]);
        }
        pair = to;
    });
    m_table = std::move(kept);
    m_numbers.clear();
    for (std::size_t i = 0; i < m_table.size(); ++i)
        m_numbers.emplace(tableKey(m_table[i].first, m_table[i].second),
                          kTableBase + static_cast<std::uint32_t>(i));
    // Room to grow before the next one, so compactions cost little over time.
    m_compactAt = std::max(kMinCompactAt, 2 * m_table.size());
}

} // namespace tessivar::terminal
