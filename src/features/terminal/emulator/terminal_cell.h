#pragma once

#include "terminal_color_pairs.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessivar::terminal {

enum TerminalAttr : std::uint8_t {
    AttrBold = 1 << 0,
    AttrItalic = 1 << 1,
    AttrUnderline = 1 << 2,
    AttrReverse = 1 << 3,
    AttrStrike = 1 << 4,
    // The cell's character has combining marks, kept in its line's side table.
    AttrCombining = 1 << 5,
};

// Eight bytes: the scroll-back holds thousands of lines, and writing output is mostly
// writing cells.
struct TerminalCell {
    char32_t ch : 21 = 0; // 0: nothing written (shown as a space)
    // 1 for most characters, 2 for the left half of a wide one, 0 for its right half.
    std::uint32_t width : 2 = 1;
    std::uint32_t attrs : 8 = 0;
    // Foreground and background, numbered by the model's TerminalColorPairs.
    std::uint32_t colors = TerminalColorPairs::kDefault;

    bool operator==(const TerminalCell &) const = default;
};
static_assert(sizeof(TerminalCell) == 8);

struct TerminalLine {
    // cells[0, length()) are written; the rest of the line, however wide the screen, is
    // `fill`. The storage stays allocated when a line is reused, so a fresh line costs
    // nothing however wide the screen is.
    std::vector<TerminalCell> cells;
    TerminalCell fill;
    // Combining marks of the cells flagged AttrCombining, by column. Rare, so a plain list.
    std::vector<std::pair<int, std::u32string>> marks;
    // The text runs on into the next line (automatic wrap), for copying.
    bool wrapped = false;

    int length() const { return m_length; }
    const TerminalCell &cellAt(int column) const {
        return column < m_length ? cells[static_cast<std::size_t>(column)] : fill;
    }
    // Makes the cells before `column` real.
    void extend(int column) {
        if (m_length >= column)
            return;
        // Growing, take all the room the vector holds: text running on past the old size
        // then goes the fast way through append().
        if (static_cast<int>(cells.size()) < column)
            cells.resize(std::max(static_cast<std::size_t>(column), cells.capacity()));
        std::fill(cells.begin() + m_length, cells.begin() + column, fill);
        m_length = column;
    }
    // Room for the cell at `column` when it is the next one, or null: the fast way to add
    // text at the end of what the line holds.
    TerminalCell *append(int column, int width) {
        if (column != m_length || static_cast<int>(cells.size()) < column + width)
            return nullptr;
        m_length = column + width;
        return cells.data() + column;
    }
    // Forgets the cells from `column` on: they become `fill`.
    void truncate(int column) { m_length = std::min(m_length, column); }
    void reset(const TerminalCell &blank) {
        m_length = 0;
        fill = blank;
        marks.clear();
        wrapped = false;
    }
    const std::u32string *marksAt(int column) const {
        for (const auto &m : marks)
            if (m.first == column)
                return &m.second;
        return nullptr;
    }
    void dropMarks(int from, int to) {
        if (marks.empty())
            return;
        std::erase_if(marks, [&](const auto &m) { return m.first >= from && m.first < to; });
    }

private:
    int m_length = 0;
};

} // namespace tessivar::terminal
