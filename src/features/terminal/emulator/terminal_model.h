#pragma once

#include "features/terminal/domain/terminal_io.h"
#include "terminal_buffer.h"
#include "terminal_palette.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtCore/qnamespace.h>

#include <functional>
#include <memory>
#include <vector>

struct VTerm;
struct VTermState;

namespace tessivar::terminal {

// The terminal model: libvterm's parser and state layer interpret the remote output; the
// screens, scroll-back and pens are our own (see TerminalBuffer for why).
class TerminalModel : public QObject, public TerminalIo {
    Q_OBJECT

public:
    // Lines kept per screen, scroll-back included.
    static constexpr int kMaxLines = 5000;
    static constexpr int kInitialColumns = 80;
    static constexpr int kInitialRows = 24;

    explicit TerminalModel(QObject *parent = nullptr);
    ~TerminalModel() override;

    // TerminalIo. write() interprets as much as fits in the feed budget now and the rest on
    // later turns of the event loop, so a flood of output never freezes the window.
    void write(const QByteArray &bytes) override;
    void setOutputHandler(OutputHandler handler) override;
    void setResizeHandler(ResizeHandler handler) override;
    int columns() const override { return m_columns; }
    int rows() const override { return m_rows; }

    // Interprets everything at once, ignoring the budget.
    void feed(const QByteArray &bytes);
    // Milliseconds of interpretation per event-loop turn; 0 means no limit.
    void setFeedBudget(int milliseconds) { m_budgetMs = milliseconds; }
    bool hasPendingOutput() const { return m_pendingPos < m_pending.size(); }
    // Interprets what write() left for later.
    void flushPending();

    // Sets the size (each at least 1) and, when it changed, calls the resize handler.
    void resize(int columns, int rows, int cellWidth = 0, int cellHeight = 0);

    // Keyboard. Returns false when the key means nothing to a terminal.
    bool sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text);
    // Text typed as is (UTF-8 through the output handler).
    void sendText(const QString &text);

    // What the remote program asked to hear of the mouse.
    enum class MouseMode { None, Click, Drag, Move };
    MouseMode mouseMode() const { return m_mouseMode; }
    // Pointer events on screen cells, reported in the program's chosen encoding when it
    // asked for them. Buttons: 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
    void sendMouseMove(int row, int column, Qt::KeyboardModifiers modifiers);
    void sendMouseButton(int button, bool pressed, Qt::KeyboardModifiers modifiers);
    // The terminal gained or lost the keyboard focus; told to programs that asked (vim, tmux).
    void setFocused(bool focused);
    // Pasted text: line ends become carriage returns, bracketed when the program asked.
    void paste(const QString &text);
    // The default text and background colours the view paints (0xAARRGGBB), told to
    // programs that ask (OSC 10 and 11: vim picks its dark or light colours by them).
    void setReportedColors(std::uint32_t foreground, std::uint32_t background) {
        m_reportedForeground = foreground;
        m_reportedBackground = background;
    }

    // Reading. Lines are those of the screen in use: on the main screen, scroll-back first.
    bool isAltScreen() const { return m_buffer == m_alt.get(); }
    const TerminalBuffer &buffer() const { return *m_buffer; }
    // What the cells' colour numbers stand for.
    const TerminalColorPairs &colorPairs() const { return m_colorPairs; }
    int lineCount() const { return m_buffer->lineCount(); }
    int scrollbackCount() const { return m_buffer->scrollbackCount(); }
    const TerminalLine &line(int index) const { return m_buffer->line(index); }
    const TerminalLine &screenLine(int row) const { return m_buffer->screenLine(row); }
    // Text of a line with trailing blanks removed; wide characters appear once.
    QString lineText(int index) const;
    QString screenText(int row) const { return lineText(scrollbackCount() + row); }
    // Text of the cells [fromColumn, toColumn) of a line, trailing blanks removed.
    QString lineText(int index, int fromColumn, int toColumn) const;

    int cursorRow() const { return m_cursorRow; }
    int cursorColumn() const { return m_cursorColumn; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool reverseVideo() const { return m_reverseVideo; }
    QString title() const { return m_title; }

    // Screen rows changed since the last call (all of them after a scroll or a switch of
    // screens), cleared by the call.
    std::vector<bool> takeDamage();

Q_SIGNALS:
    // Something on the screen changed; emitted once per turn of interpretation.
    void changed();
    // The main and alternate screens swapped, or lines left the top of the buffer.
    void screenSwitched(bool alt);
    void bell();
    void titleChanged(const QString &title);

private:
    struct Callbacks;
    friend struct Callbacks;

    void processPending();
    void interpret(const char *bytes, std::size_t length);
    void writeToVterm(const char *bytes, std::size_t length);
    void eraseSavedLines();
    void flushOutput();
    // Runs `report` when the program asked for the mouse, and sends what it produced.
    void reportMouse(const std::function<void()> &report);
    void dropUnsendableMouseReport(qsizetype from);
    void finishTurn();
    void damageRow(int row) {
        if (row >= 0 && row < m_rows)
            m_damage[static_cast<std::size_t>(row)] = 1;
        m_changed = true;
    }
    void damageAll() {
        m_allDamaged = true;
        m_changed = true;
    }
    TerminalCell blankCell() const;
    void setPenColors(std::uint32_t foreground, std::uint32_t background);
    // Drops the 24-bit colour pairs no cell holds any more.
    void compactColorPairs();
    void repairAfterResize();
    // SGR that sets the current pen again.
    QByteArray penSequence() const;

    VTerm *m_vt = nullptr;
    VTermState *m_state = nullptr;
    std::unique_ptr<TerminalBuffer> m_main;
    std::unique_ptr<TerminalBuffer> m_alt;
    TerminalBuffer *m_buffer = nullptr;
    int m_columns = kInitialColumns;
    int m_rows = kInitialRows;

    TerminalColorPairs m_colorPairs;
    TerminalCell m_pen;
    // The pair erased cells take: the pen's background on the default foreground.
    std::uint32_t m_blankColors = TerminalColorPairs::kDefault;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    bool m_reverseVideo = false;
    MouseMode m_mouseMode = MouseMode::None;
    QString m_title;
    // The line the last glyph went to, while the lines stay where they are.
    TerminalLine *m_glyphLine = nullptr;
    int m_glyphRow = -1;
    // Where the last glyph ended at the right edge, to tell an automatic wrap from a new line.
    int m_wrapRow = -1;
    int m_wrapColumn = -1;
    std::size_t m_eraseMatch = 0; // bytes of an "erase saved lines" cut off by the last write
    std::uint32_t m_reportedForeground = TerminalTheme{}.foreground;
    std::uint32_t m_reportedBackground = TerminalTheme{}.background;

    std::vector<std::uint8_t> m_damage;
    bool m_allDamaged = true;
    bool m_changed = false;

    QByteArray m_pending;
    qsizetype m_pendingPos = 0;
    QTimer m_feedTimer;
    int m_budgetMs = 8;

    QByteArray m_output;
    OutputHandler m_outputHandler;
    ResizeHandler m_resizeHandler;
};

} // namespace tessivar::terminal
