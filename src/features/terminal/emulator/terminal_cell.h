#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
    static constexpr bool isDefault(std::uint32_t c) { return c == kDefault; }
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

enum TerminalAttr : std::uint8_t {
    AttrBold = 1 << 0,
    AttrItalic = 1 << 1,
    AttrUnderline = 1 << 2,
    AttrReverse = 1 << 3,
    AttrStrike = 1 << 4,
    // The cell's character has combining marks, kept in its line's side table.
    AttrCombining = 1 << 5,
};

// Twelve bytes: the scroll-back holds thousands of lines, and writing output is mostly
// writing cells.
struct TerminalCell {
    char32_t ch : 21 = 0; // 0: nothing written (shown as a space)
    // 1 for most characters, 2 for the left half of a wide one, 0 for its right half.
    std::uint32_t width : 2 = 1;
    std::uint32_t attrs : 8 = 0;
    std::uint32_t fg = TerminalColor::kDefault;
    std::uint32_t bg = TerminalColor::kDefault;

    bool operator==(const TerminalCell &) const = default;
};
static_assert(sizeof(TerminalCell) == 12);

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
        if (static_cast<int>(cells.size()) < column)
            cells.resize(static_cast<std::size_t>(column));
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
