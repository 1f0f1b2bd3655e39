#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tessivar::terminal {

// What the session controller needs of a terminal model: it writes the remote output in,
// and hears what the terminal sends out and when its size changes.
class TerminalIo {
public:
    // Every text the terminal sends: typed characters, key sequences, pastes, replies.
    using OutputHandler = std::function<void(const QString &text)>;
    // Columns and rows (at least 1), cell width and height in pixels.
    using ResizeHandler = std::function<void(int columns, int rows, int cellWidth, int cellHeight)>;

    virtual ~TerminalIo() = default;

    // Interprets remote output, UTF-8 bytes as they arrive: a character split across two
    // chunks is joined, not turned into replacement characters. The view repaints.
    virtual void write(const QByteArray &bytes) = 0;
    virtual void setOutputHandler(OutputHandler handler) = 0;
    virtual void setResizeHandler(ResizeHandler handler) = 0;
    // 80 by 24 until the first layout.
    virtual int columns() const = 0;
    virtual int rows() const = 0;
};

} // namespace tessivar::terminal
