#pragma once

#include "terminal_cell.h"

#include <cstdint>
#include <vector>

namespace tessivar::terminal {

// Lines of one screen and, for the main screen, its scroll-back, in a ring: scrolling the
// whole screen up makes the top line scroll-back by moving the ring's window, so its cost
// does not grow with the screen's size. The screen is the last `rows` lines.
class TerminalBuffer {
public:
    TerminalBuffer(int rows, int maxLines, const TerminalCell &blank = {});

    int rows() const { return m_rows; }
    // Every line kept: scroll-back then screen.
    int lineCount() const { return m_count; }
    int scrollbackCount() const { return m_count - m_rows; }
    // Lines dropped off the top since the start; index + dropped() numbers a line for good.
    std::int64_t dropped() const { return m_dropped; }

    TerminalLine &line(int index) { return m_lines[slot(index)]; }
    const TerminalLine &line(int index) const { return m_lines[slot(index)]; }
    TerminalLine &screenLine(int row) { return line(m_count - m_rows + row); }
    const TerminalLine &screenLine(int row) const { return line(m_count - m_rows + row); }

    // Scrolls screen rows [top, bottom) up by n; new lines are `blank`. A scroll of the
    // whole screen keeps the lines that leave it as scroll-back (up to maxLines).
    void scrollUp(int top, int bottom, int n, const TerminalCell &blank);
    void scrollDown(int top, int bottom, int n, const TerminalCell &blank);
    // Forgets every scroll-back line; the screen stays.
    void dropScrollback();

    // New size. Returns by how many rows the cursor's content moved down (positive when
    // lines came back from scroll-back, negative when lines went into it).
    // maxLines counts screen and scroll-back and is at least rows.
    int resize(int columns, int rows, int maxLines, int cursorRow, const TerminalCell &blank);

private:
    int slot(int index) const {
        int s = m_start + index;
        return s >= m_capacity ? s - m_capacity : s;
    }
    void appendLine(const TerminalCell &blank);
    void relinearize(int capacity);

    std::vector<TerminalLine> m_lines;
    int m_capacity = 0;
    int m_start = 0;
    int m_count = 0;
    int m_rows = 0;
    std::int64_t m_dropped = 0;
};

} // namespace tessivar::terminal
