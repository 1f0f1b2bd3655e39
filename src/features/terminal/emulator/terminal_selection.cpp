/*
 * Keeps one selection as an ordered pair of line positions counted across the whole history, and
 * emits changed() on each update. Subtracting the buffer's dropped() count turns a position into a
 * model line index; word, whole-buffer and text selection all read cells through the model.
 */
#include "terminal_selection.h"

#include "terminal_model.h"

#include <algorithm>

namespace tessivar::terminal {

namespace {

bool isWordChar(char32_t ch) {
    if (ch == 0 || ch == U' ' || ch == U'\t')
        return false;
    static constexpr char32_t breaks[] = U"\"'`()[]{}<>|;,";
    // The search range leaves out the string's terminating null; any character not among the break
    // characters counts as part of a word.
    return std::find(std::begin(breaks), std::end(breaks) - 1, ch) == std::end(breaks) - 1;
}

} // namespace

void TerminalSelection::clear() {
    if (!m_active)
        return;
    m_active = false;
    Q_EMIT changed();
}

void TerminalSelection::select(TerminalPoint anchor, TerminalPoint extent) {
    m_start = std::min(anchor, extent);
    m_end = std::max(anchor, extent);
    m_active = true;
    Q_EMIT changed();
}

void TerminalSelection::selectWord(const TerminalModel &model, TerminalPoint at) {
    // Lines that have left the buffer, or lie past its end, give no selection.
    const std::int64_t index = at.line - model.buffer().dropped();
    if (index < 0 || index >= model.lineCount())
        return;
    const TerminalLine &line = model.line(static_cast<int>(index));
    const int n = line.length();
    // A click past the line's last cell selects just that point, which columnsOn reports as a
    // single cell.
    if (at.column >= n) {
        select(at, at);
        return;
    }
    int c = std::max(at.column, 0);
    // A zero-width cell continues the wide character to its left, so the search starts on that
    // character.
    if (line.cells[static_cast<std::size_t>(c)].width == 0 && c > 0)
        --c;
    const auto ch = [&](int col) { return line.cells[static_cast<std::size_t>(col)].ch; };
    if (!isWordChar(ch(c))) {
        select({at.line, c}, {at.line, c});
        return;
    }
    int from = c, to = c;
    // Grows both ways over word characters and wide-character continuations; e.g. "foo bar"
    // clicked at column 5 gives columns 4 to 6.
    while (from > 0 &&
           (isWordChar(ch(from - 1)) || line.cells[static_cast<std::size_t>(from - 1)].width == 0))
        --from;
    while (to + 1 < n &&
           (isWordChar(ch(to + 1)) || line.cells[static_cast<std::size_t>(to + 1)].width == 0))
        ++to;
    select({at.line, from}, {at.line, to});
}

void TerminalSelection::selectAll(const TerminalModel &model) {
    const std::int64_t first = model.buffer().dropped();
    select({first, 0}, {first + model.lineCount() - 1, model.columns() - 1});
}

std::pair<int, int> TerminalSelection::columnsOn(std::int64_t line, int columns) const {
    if (!m_active || line < m_start.line || line > m_end.line)
        return {0, 0};
    const int from = line == m_start.line ? m_start.column : 0;
    // End columns are inclusive, so the range stops one past; a middle line spans every column,
    // and max keeps to from falling below from.
    const int to = line == m_end.line ? std::min(m_end.column + 1, columns) : columns;
    return {from, std::max(from, to)};
}

QString TerminalSelection::text(const TerminalModel &model) const {
    if (!m_active)
        return {};
    const std::int64_t dropped = model.buffer().dropped();
    // Clamps to the lines still held, so parts of the selection already dropped from history are
    // skipped.
    const std::int64_t first = std::max(m_start.line, dropped);
    const std::int64_t last = std::min(m_end.line, dropped + model.lineCount() - 1);
    QString out;
    for (std::int64_t l = first; l <= last; ++l) {
        const int index = static_cast<int>(l - dropped);
        const TerminalLine &line = model.line(index);
        // Takes the wider of the line and the screen, so a full middle line reaches every cell it
        // holds.
        const int columns = std::max(line.length(), model.columns());
        const auto [from, to] = columnsOn(l, columns);
        out += model.lineText(index, from, to);
        // A soft-wrapped line selected to its end runs on into the next without a newline, so text
        // the terminal wrapped copies as one line.
        if (l != last && !(line.wrapped && to >= columns))
            out += QLatin1Char('\n');
    }
    return out;
}

} // namespace tessivar::terminal
