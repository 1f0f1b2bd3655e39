#include "terminal_buffer.h"

#include <algorithm>
#include <utility>

namespace tessivar::terminal {

namespace {

bool isBlankCell(const TerminalCell &c) {
    return (c.ch == 0 || c.ch == U' ') && TerminalColorPairs::hasDefaultBackground(c.colors) &&
           (c.attrs & (AttrReverse | AttrUnderline)) == 0;
}

bool isBlank(const TerminalLine &line) {
    return isBlankCell(line.fill) &&
           std::all_of(line.cells.begin(), line.cells.begin() + line.length(), isBlankCell);
}

void fitColumns(TerminalLine &line, int columns) {
    if (line.length() <= columns)
        return;
    line.truncate(columns);
    line.dropMarks(columns, INT32_MAX);
    // Half a wide character would paint over the edge.
    if (columns > 0 && line.cells[static_cast<std::size_t>(columns - 1)].width == 2)
        line.cells[static_cast<std::size_t>(columns - 1)] = line.fill;
    line.wrapped = false;
}

} // namespace

TerminalBuffer::TerminalBuffer(int rows, int maxLines, const TerminalCell &blank) {
    relinearize(std::max(maxLines, rows));
    for (int i = 0; i < rows; ++i)
        appendLine(blank);
    m_rows = rows;
}

void TerminalBuffer::appendLine(const TerminalCell &blank) {
    if (m_count < m_capacity) {
        ++m_count;
    } else {
        m_start = slot(1);
        ++m_dropped;
        // The oldest line is the next to be reused, long after it was last touched: ask
        // for its memory now, while this line fills, rather than stall on every cell then.
        const TerminalLine &next = line(0);
        const char *cells = reinterpret_cast<const char *>(next.cells.data());
        const std::size_t bytes = static_cast<std::size_t>(next.length()) * sizeof(TerminalCell);
        for (std::size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(cells + offset, 1, 0);
    }
    line(m_count - 1).reset(blank);
}

void TerminalBuffer::scrollUp(int top, int bottom, int n, const TerminalCell &blank) {
    n = std::min(n, bottom - top);
    if (n <= 0)
        return;
    if (top == 0 && bottom == m_rows) {
        // The window moves down the ring: the top lines become scroll-back (or, when no
        // scroll-back is kept, are reused for the new bottom lines).
        for (int i = 0; i < n; ++i)
            appendLine(blank);
        return;
    }
    for (int r = top; r < bottom - n; ++r)
        std::swap(screenLine(r), screenLine(r + n));
    for (int r = bottom - n; r < bottom; ++r)
        screenLine(r).reset(blank);
}

void TerminalBuffer::dropScrollback() {
    const int lines = scrollbackCount();
    m_start = slot(lines);
    m_count -= lines;
    m_dropped += lines;
}

void TerminalBuffer::scrollDown(int top, int bottom, int n, const TerminalCell &blank) {
    n = std::min(n, bottom - top);
    if (n <= 0)
        return;
    for (int r = bottom - 1; r >= top + n; --r)
        std::swap(screenLine(r), screenLine(r - n));
    for (int r = top; r < top + n; ++r)
        screenLine(r).reset(blank);
}

int TerminalBuffer::resize(int columns, int rows, int maxLines, int cursorRow,
                           const TerminalCell &blank) {
    maxLines = std::max(maxLines, rows);
    int shift = 0;
    if (maxLines > m_capacity)
        relinearize(maxLines);
    if (rows < m_rows) {
        int excess = m_rows - rows;
        // Empty lines under the cursor go first, as they hold nothing worth keeping.
        while (excess > 0 && m_rows - 1 > cursorRow && isBlank(screenLine(m_rows - 1))) {
            --m_count;
            --m_rows;
            --excess;
        }
        // Then lines above the cursor leave at the top and become scroll-back, never the
        // cursor's own line: the cursor must stay on the screen.
        const int up = std::min(excess, std::max(cursorRow, 0));
        m_rows -= up;
        shift = -up;
        excess -= up;
        // What still does not fit is cut at the bottom.
        m_count -= excess;
        m_rows -= excess;
    } else if (rows > m_rows) {
        const int extra = rows - m_rows;
        const int pulled = std::min(extra, scrollbackCount());
        m_rows += pulled;
        shift = pulled;
        for (int i = pulled; i < extra; ++i) {
            appendLine(blank);
            ++m_rows;
        }
    }
    if (m_capacity != maxLines)
        relinearize(maxLines);
    for (int r = 0; r < m_rows; ++r)
        fitColumns(screenLine(r), columns);
    return shift;
}

void TerminalBuffer::relinearize(int capacity) {
    std::vector<TerminalLine> lines(static_cast<std::size_t>(capacity));
    const int keep = std::min(m_count, capacity);
    const int first = m_count - keep;
    for (int i = 0; i < keep; ++i)
        lines[static_cast<std::size_t>(i)] = std::move(line(first + i));
    m_dropped += first;
    m_lines = std::move(lines);
    m_capacity = capacity;
    m_start = 0;
    m_count = keep;
    m_rows = std::min(m_rows, m_count);
}

} // namespace tessivar::terminal
