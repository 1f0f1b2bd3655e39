#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <utility>

namespace tessivar::terminal {

class TerminalModel;

// A cell for good: the line numbered from the first line the buffer ever held (so it
// survives lines leaving the top of the scroll-back), and its column.
struct TerminalPoint {
    std::int64_t line = 0;
    int column = 0;

    auto operator<=>(const TerminalPoint &) const = default;
};

// The characters the user selected, from one cell to another, both included.
class TerminalSelection : public QObject {
    Q_OBJECT

public:
    explicit TerminalSelection(QObject *parent = nullptr) : QObject(parent) {}

    bool isEmpty() const { return !m_active; }
    TerminalPoint start() const { return m_start; }
    TerminalPoint end() const { return m_end; }

    Q_INVOKABLE void clear();
    // Every cell between the two points, whichever comes first.
    void select(TerminalPoint anchor, TerminalPoint extent);
    // The run of word characters (anything but blanks and brackets or quotes) at a cell.
    void selectWord(const TerminalModel &model, TerminalPoint at);
    void selectAll(const TerminalModel &model);

    // The selected columns [first, second) on a line; empty when none is.
    std::pair<int, int> columnsOn(std::int64_t line, int columns) const;
    // The selected text: lines joined by "\n" except where a line wrapped on its own.
    QString text(const TerminalModel &model) const;

Q_SIGNALS:
    void changed();

private:
    bool m_active = false;
    TerminalPoint m_start;
    TerminalPoint m_end;
};

} // namespace tessivar::terminal
