/*
 * Runs a terminal on libvterm: remote bytes are fed to it in small slices, and its state callbacks
 * write glyphs, scrolls, moves and erases into the main or alternate TerminalBuffer while marking
 * damaged rows. Output is queued in m_pending and interpreted under a time budget per event-loop
 * turn; a zero-interval single-shot timer resumes it on the next turn. Bytes the terminal sends
 * back (key encodings, mouse and focus reports, query replies) collect in m_output and reach the
 * output handler at flushOutput. finishTurn ends each batch by flushing that output and emitting
 * changed. The view then reads lines and takeDamage's per-row flags.
 */
#include "terminal_model.h"

#include <QElapsedTimer>

#include <vterm.h>

#include <algorithm>
#include <cstring>

namespace tessivar::terminal {

namespace {

// Both the size of each write into libvterm and the step of processPending between two checks of
// the time budget.
constexpr std::size_t kChunk = 4096;

// libvterm flags the default foreground and background separately, so the caller says which side
// it asks for.
std::uint32_t toColor(const VTermColor &c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return TerminalColor::kDefault;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalColor::indexed(c.indexed.idx);
    return TerminalColor::rgb(c.rgb.red, c.rgb.green, c.rgb.blue);
}

void setAttr(TerminalCell &pen, std::uint8_t attr, bool on) {
    pen.attrs = on ? (pen.attrs | attr) : (pen.attrs & ~attr);
}

// Writing over one half of a wide character blanks its other half.
void splitWide(TerminalLine &line, int from, int to, const TerminalCell &blank) {
    // Example for the left edge: a wide character in cells 4 and 5, overwritten from column 5,
    // loses cell 4. For the right edge, writing [3,5) over one in cells 4 and 5 blanks cell 5.
    // Cells at or past length() are fill, never halves, so they are not checked.
    const int n = line.length();
    if (from > 0 && from < n && line.cells[static_cast<std::size_t>(from)].width == 0)
        line.cells[static_cast<std::size_t>(from - 1)] = blank;
    if (to > 0 && to < n && line.cells[static_cast<std::size_t>(to - 1)].width == 2 &&
        line.cells[static_cast<std::size_t>(to)].width == 0)
        line.cells[static_cast<std::size_t>(to)] = blank;
}

// After cells [from, to) were replaced wholesale: no half of a wide character may be left
// without its other half at either edge.
void repairWide(TerminalLine &line, int from, int to) {
    // A blanked cell keeps its colours and attributes but becomes an unwritten single-width cell
    // without combining marks.
    const int n = line.length();
    const auto cell = [&](int c) -> TerminalCell & {
        return line.cells[static_cast<std::size_t>(c)];
    };
    const auto blank = [&](int c) {
        TerminalCell &x = cell(c);
        x.ch = 0;
        x.width = 1;
        x.attrs &= ~AttrCombining;
    };
    // Example: cells [2,6) moved in where cell 1 is the left half of a wide character; at edge 2
    // leftHalf is true and rightHalf false, so cell 1 is blanked.
    for (const int edge : {from, to}) {
        if (edge <= 0 || edge > n)
            continue;
        const bool leftHalf = cell(edge - 1).width == 2;
        const bool rightHalf = edge < n && cell(edge).width == 0;
        if (leftHalf && !rightHalf)
            blank(edge - 1);
        if (rightHalf && !leftHalf)
            blank(edge);
    }
    // The loop skips edge 0, so a right half landing in column 0, which can have no left half, is
    // handled here.
    if (from == 0 && n > 0 && cell(0).width == 0)
        blank(0);
}

VTermModifier toVTermModifier(Qt::KeyboardModifiers mods) {
    int m = VTERM_MOD_NONE;
    if (mods & Qt::ShiftModifier)
        m |= VTERM_MOD_SHIFT;
    if (mods & Qt::AltModifier)
        m |= VTERM_MOD_ALT;
    if (mods & Qt::ControlModifier)
        m |= VTERM_MOD_CTRL;
    return static_cast<VTermModifier>(m);
}

// Keys whose sequences depend on terminal modes (cursor keys, keypad, function keys), which
// libvterm encodes itself.
VTermKey toVTermKey(int key) {
    switch (key) {
    case Qt::Key_Up:
        return VTERM_KEY_UP;
    case Qt::Key_Down:
        return VTERM_KEY_DOWN;
    case Qt::Key_Left:
        return VTERM_KEY_LEFT;
    case Qt::Key_Right:
        return VTERM_KEY_RIGHT;
    case Qt::Key_Home:
        return VTERM_KEY_HOME;
    case Qt::Key_End:
        return VTERM_KEY_END;
    case Qt::Key_PageUp:
        return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown:
        return VTERM_KEY_PAGEDOWN;
    case Qt::Key_Insert:
        return VTERM_KEY_INS;
    case Qt::Key_Delete:
        return VTERM_KEY_DEL;
    case Qt::Key_Return:
        return VTERM_KEY_ENTER;
    case Qt::Key_Enter:
        return VTERM_KEY_ENTER;
    default:
        break;
    }
    // Qt's F1 to F35 codes are consecutive, so F5 becomes VTERM_KEY_FUNCTION(5).
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

// The control character xterm sends for Ctrl with this key, or -1.
int controlCode(int key) {
    // Letters map to 1 to 26: Ctrl+C gives 3.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    switch (key) {
    case Qt::Key_At:
    case Qt::Key_Space:
    case Qt::Key_2:
        return 0x00;
    case Qt::Key_BracketLeft:
    case Qt::Key_3:
        return 0x1B;
    case Qt::Key_Backslash:
    case Qt::Key_4:
        return 0x1C;
    case Qt::Key_BracketRight:
    case Qt::Key_5:
        return 0x1D;
    case Qt::Key_AsciiCircum:
    case Qt::Key_6:
        return 0x1E;
    case Qt::Key_Underscore:
    case Qt::Key_7:
    case Qt::Key_Slash:
    case Qt::Key_Minus:
        return 0x1F;
    case Qt::Key_8:
    case Qt::Key_Question:
        return 0x7F;
    default:
        return -1;
    }
}

} // namespace

// libvterm calls these static functions with the model as its user pointer; being nested, they
// reach the model's private state.
struct TerminalModel::Callbacks {
    static TerminalModel &self(void *user) { return *static_cast<TerminalModel *>(user); }

    // The fast path needs the row cached by putglyphSlow (already damaged), a column neither first
    // nor last (no wrap to mark or record), and one plain single-width character. append returns
    // null unless the column is the line's length and storage has room, which sends it to the slow
    // path.
    static int putglyph(VTermGlyphInfo *info, VTermPos pos, void *user) {
        TerminalModel &m = self(user);
        // Most glyphs are plain characters running on along the line the previous one went
        // to, whose row is already marked as damaged: that case takes the fewest steps.
        if (pos.row == m.m_glyphRow && pos.col > 0 && pos.col + 1 < m.m_columns &&
            info->width == 1 && info->chars[1] == 0) {
            if (TerminalCell *cell = m.m_glyphLine->append(pos.col, 1)) {
                // Built whole, then stored once: the cell is most likely cold in the cache.
                TerminalCell written = m.m_pen;
                written.ch = info->chars[0];
                *cell = written;
                // A glyph short of the right edge ends any pending automatic wrap.
                m.m_wrapRow = -1;
                return 1;
            }
        }
        return putglyphSlow(info, pos, m);
    }

    [[gnu::noinline]] static int putglyphSlow(VTermGlyphInfo *info, VTermPos pos,
                                              TerminalModel &m) {
        // The unsigned casts reject negative and too-large positions with one comparison each.
        if (static_cast<unsigned>(pos.row) >= static_cast<unsigned>(m.m_rows) ||
            static_cast<unsigned>(pos.col) >= static_cast<unsigned>(m.m_columns))
            return 1;
        // The cached line pointer stays valid until a scroll, screen switch, resize or end of
        // turn, each of which resets m_glyphRow to -1.
        if (pos.row != m.m_glyphRow) {
            m.m_glyphLine = &m.m_buffer->screenLine(pos.row);
            m.m_glyphRow = pos.row;
        }
        TerminalLine &line = *m.m_glyphLine;
        // A wide glyph in the last column is written as width 1 so it never overhangs: with 80
        // columns, one at column 79 gives 79 + 2 > 80.
        const int width = info->width == 2 && pos.col + 2 <= m.m_columns ? 2 : 1;
        const int end = pos.col + width;
        // append returns the cell's address; subtracting pos.col makes cells index from the line's
        // start, as data() does in the other branch.
        TerminalCell *cells = line.append(pos.col, width);
        if (cells) {
            // Text running on at the end of what the line holds: nothing to split or fill.
            cells -= pos.col;
        } else {
            // extend fills any gap before the glyph with the line's fill; splitWide only runs when
            // either overwritten cell belongs to a wide character.
            line.extend(end);
            cells = line.cells.data();
            if (cells[pos.col].width != 1 || cells[end - 1].width != 1) {
                TerminalCell blank = m.m_pen;
                blank.ch = 0;
                blank.attrs &= ~AttrCombining;
                splitWide(line, pos.col, end, blank);
            }
        }
        // Marks of the overwritten columns belong to the old characters.
        if (!line.marks.empty())
            line.dropMarks(pos.col, end);

        // The cell takes the whole pen, which also clears any AttrCombining left over from before.
        TerminalCell &cell = cells[pos.col];
        cell = m.m_pen;
        cell.ch = info->chars[0];
        if (width == 2) {
            cell.width = 2;
            TerminalCell &tail = cells[pos.col + 1];
            tail = m.m_pen;
            tail.ch = 0;
            tail.width = 0;
        }
        // info->chars ends with 0; every code point after the first is a combining mark kept in
        // the line's side table.
        if (info->chars[0] != 0 && info->chars[1] != 0) {
            std::u32string marks;
            for (int i = 1; info->chars[i] != 0; ++i)
                marks.push_back(static_cast<char32_t>(info->chars[i]));
            cell.attrs |= AttrCombining;
            line.marks.emplace_back(pos.col, std::move(marks));
        }

        // A glyph at the left edge right after one at the right edge is an automatic wrap.
        if (pos.col == 0 && m.m_wrapRow >= 0 && pos.row > 0)
            m.m_buffer->screenLine(pos.row - 1).wrapped = true;
        // The pending wrap lives only while the cursor stays on this cell (see movecursor); the
        // next glyph in column 0 of the next row then marks this line wrapped.
        if (end >= m.m_columns) {
            m.m_wrapRow = pos.row;
            m.m_wrapColumn = pos.col;
        } else {
            m.m_wrapRow = -1;
        }
        m.damageRow(pos.row);
        return 1;
    }

    // Moving anywhere but the recorded wrap cell cancels the wrap, so an explicit carriage return
    // and line feed never mark a line wrapped. Both rows are damaged so the cursor is repainted in
    // both places.
    static int movecursor(VTermPos pos, VTermPos oldpos, int visible, void *user) {
        TerminalModel &m = self(user);
        if (pos.row != m.m_wrapRow || pos.col != m.m_wrapColumn)
            m.m_wrapRow = -1;
        m.damageRow(oldpos.row);
        m.damageRow(pos.row);
        m.m_cursorRow = pos.row;
        m.m_cursorColumn = pos.col;
        m.m_cursorVisible = visible != 0;
        return 1;
    }

    static int scrollrect(VTermRect rect, int downward, int rightward, void *user) {
        TerminalModel &m = self(user);
        // Sideways or partial-width scrolls are rare: libvterm turns them into moves and
        // erases.
        if (rightward != 0 || rect.start_col != 0 || rect.end_col != m.m_columns)
            return 0;
        const TerminalCell blank = m.blankCell();
        // Scrolling changes which line a row shows, so the cached line pointer is dropped.
        m.m_glyphRow = -1;
        if (downward > 0)
            m.m_buffer->scrollUp(rect.start_row, rect.end_row, downward, blank);
        else
            m.m_buffer->scrollDown(rect.start_row, rect.end_row, -downward, blank);
        // The pending wrap follows its line: scrolling up by 1 moves row 10 to 9, and row 0 to -1,
        // which cancels it.
        if (m.m_wrapRow >= rect.start_row && m.m_wrapRow < rect.end_row)
            m.m_wrapRow -= downward;
        // A whole-screen scroll moves the ring window, changing every row.
        if (rect.start_row == 0 && rect.end_row == m.m_rows) {
            m.damageAll();
        } else {
            for (int r = rect.start_row; r < rect.end_row; ++r)
                m.damageRow(r);
        }
        return 1;
    }

    // Rows are copied top-down when moving up and bottom-up when moving down, so no source row is
    // overwritten before it is read. Each row goes through a temporary because source and
    // destination can be the same line with overlapping columns.
    static int moverect(VTermRect dest, VTermRect src, void *user) {
        TerminalModel &m = self(user);
        const int height = src.end_row - src.start_row;
        const int width = src.end_col - src.start_col;
        const bool upward = dest.start_row <= src.start_row;
        std::vector<TerminalCell> row(static_cast<std::size_t>(width));
        for (int i = 0; i < height; ++i) {
            const int k = upward ? i : height - 1 - i;
            TerminalLine &from = m.m_buffer->screenLine(src.start_row + k);
            TerminalLine &to = m.m_buffer->screenLine(dest.start_row + k);
            // Both ranges are made real cells, so the copy neither reads fill-only columns nor
            // writes past length().
            from.extend(src.end_col);
            to.extend(dest.end_col);
            std::copy_n(from.cells.begin() + src.start_col, width, row.begin());
            // Marks are taken and shifted before the destination's are dropped, since both may be
            // the same line: from [4,10) to [2,8), a mark at 5 moves to 3.
            std::vector<std::pair<int, std::u32string>> marks;
            for (const auto &mk : from.marks)
                if (mk.first >= src.start_col && mk.first < src.end_col)
                    marks.emplace_back(mk.first - src.start_col + dest.start_col, mk.second);
            to.dropMarks(dest.start_col, dest.end_col);
            std::copy(row.begin(), row.end(), to.cells.begin() + dest.start_col);
            for (auto &mk : marks)
                to.marks.push_back(std::move(mk));
            repairWide(to, dest.start_col, dest.end_col);
            m.damageRow(dest.start_row + k);
        }
        return 1;
    }

    // Erased cells take the current background through blankCell.
    static int erase(VTermRect rect, int, void *user) {
        TerminalModel &m = self(user);
        const TerminalCell blank = m.blankCell();
        for (int r = rect.start_row; r < rect.end_row; ++r) {
            TerminalLine &line = m.m_buffer->screenLine(r);
            splitWide(line, rect.start_col, rect.end_col, blank);
            line.dropMarks(rect.start_col, rect.end_col);
            // Example: a line of length 3 erased from column 10 is first extended to 10 with the
            // old fill, so columns 3 to 9 keep their look while the new blank becomes the fill
            // from 10 on.
            if (rect.end_col >= m.m_columns) {
                // To the end of the line: the erased tail becomes the line's fill.
                line.extend(rect.start_col);
                line.truncate(rect.start_col);
                line.fill = blank;
                line.wrapped = false;
            } else {
                // Inside the line, the erased cells must exist to be overwritten.
                line.extend(rect.end_col);
                std::fill(line.cells.begin() + rect.start_col, line.cells.begin() + rect.end_col,
                          blank);
            }
            m.damageRow(r);
        }
        return 1;
    }

    // setPenColors also resets the colours erased cells take.
    static int initpen(void *user) {
        TerminalModel &m = self(user);
        m.m_pen = TerminalCell{};
        m.setPenColors(TerminalColor::kDefault, TerminalColor::kDefault);
        return 1;
    }

    // Colour changes keep the other side of the pair by reading it back out of the pen's current
    // pair number.
    static int setpenattr(VTermAttr attr, VTermValue *val, void *user) {
        TerminalModel &m = self(user);
        TerminalCell &pen = m.m_pen;
        switch (attr) {
        case VTERM_ATTR_BOLD:
            setAttr(pen, AttrBold, val->boolean);
            break;
        case VTERM_ATTR_UNDERLINE:
            // Underline arrives as a style number; any nonzero style counts as on.
            setAttr(pen, AttrUnderline, val->number != 0);
            break;
        case VTERM_ATTR_ITALIC:
            setAttr(pen, AttrItalic, val->boolean);
            break;
        case VTERM_ATTR_REVERSE:
            setAttr(pen, AttrReverse, val->boolean);
            break;
        case VTERM_ATTR_STRIKE:
            setAttr(pen, AttrStrike, val->boolean);
            break;
        case VTERM_ATTR_FOREGROUND:
            m.setPenColors(toColor(val->color, true), m.m_colorPairs.background(m.m_pen.colors));
            break;
        case VTERM_ATTR_BACKGROUND:
            m.setPenColors(m.m_colorPairs.foreground(m.m_pen.colors), toColor(val->color, false));
            break;
        default:
            break;
        }
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue *val, void *user) {
        TerminalModel &m = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            m.m_cursorVisible = val->boolean != 0;
            m.damageRow(m.m_cursorRow);
            break;
        case VTERM_PROP_ALTSCREEN: {
            // The alternate screen has its own buffer; the glyph and wrap caches refer to rows of
            // the old one and are reset.
            TerminalBuffer *next = val->boolean ? m.m_alt.get() : m.m_main.get();
            if (next != m.m_buffer) {
                m.m_buffer = next;
                m.m_glyphRow = -1;
                m.m_wrapRow = -1;
                m.damageAll();
                Q_EMIT m.screenSwitched(next == m.m_alt.get());
            }
            break;
        }
        case VTERM_PROP_TITLE:
            m.m_title = QString::fromUtf8(val->string);
            Q_EMIT m.titleChanged(m.m_title);
            break;
        case VTERM_PROP_REVERSE:
            m.m_reverseVideo = val->boolean != 0;
            m.damageAll();
            break;
        case VTERM_PROP_MOUSE:
            // The cast relies on MouseMode numbering matching libvterm's; the clamp keeps any
            // other value inside None to Move.
            static_assert(int(MouseMode::Move) == VTERM_PROP_MOUSE_MOVE);
            m.m_mouseMode = static_cast<MouseMode>(
                std::clamp(val->number, int(VTERM_PROP_MOUSE_NONE), int(VTERM_PROP_MOUSE_MOVE)));
            m.m_changed = true; // the view's pointer shape follows
            break;
        default:
            break;
        }
        return 1;
    }

    static int bell(void *user) {
        Q_EMIT self(user).bell();
        return 1;
    }

    // Both buffers are resized whatever screen is shown. An inactive main screen is given its last
    // row as cursor row, so its excess lines go into scroll-back rather than being cut; an
    // inactive alternate screen gets row 0, so after blank lines its excess is cut at the bottom,
    // and maxLines = rows keeps it without scroll-back.
    static int resize(int rows, int cols, VTermPos *delta, void *user) {
        TerminalModel &m = self(user);
        const TerminalCell blank{};
        const bool alt = m.isAltScreen();
        const int mainShift = m.m_main->resize(cols, rows, std::max(kMaxLines, rows),
                                               alt ? m.m_rows - 1 : m.m_cursorRow, blank);
        const int altShift = m.m_alt->resize(cols, rows, rows, alt ? m.m_cursorRow : 0, blank);
        // The cursor follows its content. Example: the main screen shrinks from 24 to 20 rows with
        // the cursor on row 23 and no blank rows under it; 4 lines go into scroll-back, shift is
        // -4 and the cursor lands on row 19.
        delta->row += alt ? altShift : mainShift;
        // libvterm bounds the cursor from above only.
        delta->row = std::max(delta->row, -m.m_cursorRow);
        m.m_rows = rows;
        m.m_columns = cols;
        m.m_glyphRow = -1;
        // The damage table is sized to the new row count before everything is marked damaged.
        m.m_damage.assign(static_cast<std::size_t>(rows), 1);
        m.m_wrapRow = -1;
        m.damageAll();
        return 1;
    }

    // Operating-system commands libvterm leaves to us: only the queries of the default
    // colours (OSC 10 and 11 with "?") are answered, as xterm does.
    static int osc(const char *command, size_t length, void *user) {
        // The command text points into libvterm's buffer without copying; it is used only within
        // this call.
        const QByteArray text = QByteArray::fromRawData(command, static_cast<qsizetype>(length));
        const bool foreground = text == "10;?";
        if (!foreground && text != "11;?")
            return 0;
        TerminalModel &m = self(user);
        // Example: background 0x FF8000 gives channels ffff, 8080 and 0000, since 0x80 × 0x101 =
        // 0x8080, and the reply is ESC ] 11;rgb:ffff/8080/0000 ESC backslash.
        const std::uint32_t color = foreground ? m.m_reportedForeground : m.m_reportedBackground;
        // xterm's form: four hex digits a channel, the byte repeated.
        const auto channel = [&](int shift) {
            const unsigned byte = (color >> shift) & 0xFFu;
            return QByteArray::number(byte * 0x101u, 16).rightJustified(4, '0');
        };
        m.m_output += "\x1b]" + text.left(2) + ";rgb:" + channel(16) + '/' + channel(8) + '/' +
                      channel(0) + "\x1b\\";
        return 1;
    }

    // Only the OSC slot is filled; libvterm keeps its own handling for the rest.
    static constexpr VTermParserCallbacks fallbacks = {
        nullptr, nullptr, nullptr, nullptr, &osc, nullptr, nullptr,
    };

    // Bytes libvterm produces (key encodings, replies) wait in m_output until flushOutput hands
    // them on.
    static void output(const char *bytes, size_t length, void *user) {
        self(user).m_output.append(bytes, static_cast<qsizetype>(length));
    }

    // Positional: the order must match the fields of VTermStateCallbacks.
    static constexpr VTermStateCallbacks table = {
        &putglyph,   &movecursor,  &scrollrect, &moverect, &erase,  &initpen,
        &setpenattr, &settermprop, &bell,       &resize,   nullptr,
    };
};

// The alternate buffer gets maxLines equal to its rows, so it never keeps scroll-back.
TerminalModel::TerminalModel(QObject *parent) : QObject(parent) {
    m_main = std::make_unique<TerminalBuffer>(m_rows, kMaxLines);
    m_alt = std::make_unique<TerminalBuffer>(m_rows, m_rows);
    m_buffer = m_main.get();
    m_damage.assign(static_cast<std::size_t>(m_rows), 1);

    m_vt = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vt, 1);
    vterm_output_set_callback(m_vt, &Callbacks::output, this);
    m_state = vterm_obtain_state(m_vt);
    // Callbacks are installed before the reset so the reset's initial pen and cursor reach the
    // model.
    vterm_state_set_callbacks(m_state, &Callbacks::table, this);
    vterm_state_set_unrecognised_fallbacks(m_state, &Callbacks::fallbacks, this);
    vterm_state_reset(m_state, 1);

    // A zero-interval single-shot timer fires on the next event-loop turn, letting processPending
    // yield between slices of large output.
    m_feedTimer.setSingleShot(true);
    m_feedTimer.setInterval(0);
    connect(&m_feedTimer, &QTimer::timeout, this, &TerminalModel::processPending);
}

TerminalModel::~TerminalModel() {
    // The model owns the libvterm instance for its whole life.
    vterm_free(m_vt);
}

TerminalCell TerminalModel::blankCell() const {
    // Erased cells take the current background, as xterm does.
    TerminalCell blank;
    blank.colors = m_blankColors;
    return blank;
}

void TerminalModel::setPenColors(std::uint32_t foreground, std::uint32_t background) {
    // Compaction comes before pair() because it renumbers every pair in use, the pen's included,
    // and must not run between computing a number and storing it.
    if ((TerminalColor::isRgb(foreground) || TerminalColor::isRgb(background)) &&
        m_colorPairs.wantsCompaction())
        compactColorPairs();
    m_pen.colors = m_colorPairs.pair(foreground, background);
    // Erased cells keep the current background with the default foreground.
    m_blankColors = m_colorPairs.pair(TerminalColor::kDefault, background);
}

void TerminalModel::compactColorPairs() {
    // Every place a pair number is stored must be visited, or it would keep a number compaction
    // reassigned.
    m_colorPairs.compact([this](const auto &visit) {
        visit(m_pen.colors);
        visit(m_blankColors);
        for (TerminalBuffer *buffer : {m_main.get(), m_alt.get()}) {
            for (int i = 0; i < buffer->lineCount(); ++i) {
                TerminalLine &line = buffer->line(i);
                visit(line.fill.colors);
                // Cells past the length are never read: only the written ones count.
                for (int c = 0; c < line.length(); ++c)
                    visit(line.cells[static_cast<std::size_t>(c)].colors);
            }
        }
    });
}

void TerminalModel::setOutputHandler(OutputHandler handler) {
    m_outputHandler = std::move(handler);
}

void TerminalModel::setResizeHandler(ResizeHandler handler) {
    m_resizeHandler = std::move(handler);
}

void TerminalModel::write(const QByteArray &bytes) {
    if (bytes.isEmpty())
        return;
    // Output already waiting on the timer is not overtaken: new bytes queue behind it.
    m_pending.append(bytes);
    // Output already waiting for a later turn keeps its place in line.
    if (!m_feedTimer.isActive())
        processPending();
}

void TerminalModel::processPending() {
    QElapsedTimer clock;
    clock.start();
    // A budget of 0 means no limit: everything pending is interpreted in this call.
    while (m_pendingPos < m_pending.size()) {
        const qsizetype n =
            std::min(static_cast<qsizetype>(kChunk), m_pending.size() - m_pendingPos);
        interpret(m_pending.constData() + m_pendingPos, static_cast<std::size_t>(n));
        m_pendingPos += n;
        if (m_budgetMs > 0 && clock.elapsed() >= m_budgetMs)
            break;
    }
    if (m_pendingPos >= m_pending.size()) {
        m_pending.clear();
        m_pendingPos = 0;
    } else {
        // The consumed prefix is removed only past 1 MiB, so the copy is rare instead of happening
        // every turn.
        if (m_pendingPos > (1 << 20)) {
            m_pending.remove(0, m_pendingPos);
            m_pendingPos = 0;
        }
        m_feedTimer.start();
    }
    // changed is emitted after a partial batch too, so the view shows progress during long output.
    finishTurn();
}

void TerminalModel::flushPending() {
    m_feedTimer.stop();
    // The budget is set to 0 for this call only, then restored.
    const int budget = m_budgetMs;
    m_budgetMs = 0;
    processPending();
    m_budgetMs = budget;
}

void TerminalModel::feed(const QByteArray &bytes) {
    // Pending remote output goes first so bytes reach libvterm in the order they came.
    if (hasPendingOutput())
        flushPending();
    interpret(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    finishTurn();
}

void TerminalModel::interpret(const char *bytes, std::size_t length) {
    // xterm's "erase saved lines" (CSI 3 J, which `clear` sends) empties the scroll-back.
    // libvterm's state layer swallows it, so it is found here, across writes, and applied
    // right after libvterm has taken the bytes up to it.
    static constexpr char kEraseSaved[] = "\x1b[3J";
    constexpr std::size_t kLength = sizeof kEraseSaved - 1;
    // m_eraseMatch counts bytes of the sequence already seen at the end of the previous write.
    // Example: one write ends with ESC [ (2 bytes, already given to libvterm); the next starts
    // with 3J, which completes the match at 2, so 3J is written and the scroll-back erased.
    std::size_t from = 0, at = 0;
    const auto matched = [&](std::size_t end) {
        writeToVterm(bytes + from, end - from);
        eraseSavedLines();
        from = at = end;
        m_eraseMatch = 0;
    };
    while (m_eraseMatch > 0 && at < length) {
        // On a mismatch the carried prefix is dropped and the byte is scanned again by the loop
        // below.
        if (bytes[at] != kEraseSaved[m_eraseMatch]) {
            m_eraseMatch = 0;
            break;
        }
        ++at;
        if (++m_eraseMatch == kLength)
            matched(at);
    }
    while (at < length) {
        // memchr jumps straight to the next escape byte.
        const auto *escape = static_cast<const char *>(std::memchr(bytes + at, 0x1b, length - at));
        if (!escape)
            break;
        at = static_cast<std::size_t>(escape - bytes);
        std::size_t k = 1;
        while (k < kLength && at + k < length && bytes[at + k] == kEraseSaved[k])
            ++k;
        if (k == kLength) {
            matched(at + k);
        } else if (at + k == length) {
            m_eraseMatch = k; // the rest may come with the next write
            break;
        } else {
            // Not the sequence; the search continues after this escape byte.
            ++at;
        }
    }
    writeToVterm(bytes + from, length - from);
}

void TerminalModel::writeToVterm(const char *bytes, std::size_t length) {
    // libvterm sizes a stack array by the bytes it is given: large writes would overflow
    // the stack, so it only ever sees small chunks.
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min<std::size_t>(kChunk, length - done);
        vterm_input_write(m_vt, bytes + done, n);
        done += n;
    }
}

void TerminalModel::eraseSavedLines() {
    // The scroll-back is the main screen's: the alternate screen has none to erase.
    if (m_buffer != m_main.get() || m_main->scrollbackCount() == 0)
        return;
    m_main->dropScrollback();
    // Dropping lines changes what the view shows even though no row was damaged.
    m_changed = true;
}

void TerminalModel::finishTurn() {
    // The fast way to add a glyph counts on its row being damaged and m_changed set: both
    // are cleared from here on.
    m_glyphRow = -1;
    // Replies produced while interpreting are sent before changed is emitted.
    flushOutput();
    if (m_changed) {
        m_changed = false;
        Q_EMIT changed();
    }
}

void TerminalModel::flushOutput() {
    if (m_output.isEmpty())
        return;
    // The buffer is emptied before the handler runs, so anything added while it runs starts a new
    // batch.
    const QString text = QString::fromUtf8(m_output);
    m_output.clear();
    if (m_outputHandler)
        m_outputHandler(text);
}

void TerminalModel::resize(int columns, int rows, int cellWidth, int cellHeight) {
    // Sizes are at least 1; an unchanged size does nothing.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == m_columns && rows == m_rows)
        return;
    // Output still waiting for its turn is interpreted at the new size, as a terminal would
    // that got the bytes after the window changed.
    vterm_set_size(m_vt, rows, columns);
    repairAfterResize();
    m_changed = true;
    finishTurn();
    if (m_resizeHandler)
        m_resizeHandler(m_columns, m_rows, cellWidth, cellHeight);
}

QByteArray TerminalModel::penSequence() const {
    // Starts with a reset, so default colours and cleared attributes need no code. Example: bold
    // with palette foreground 1 gives ESC [0;1;38;5;1m; an RGB background (10,20,30) adds
    // ;48;2;10;20;30.
    QByteArray sgr = "\x1b[0";
    const std::pair<std::uint8_t, const char *> attrs[] = {{AttrBold, ";1"},
                                                           {AttrItalic, ";3"},
                                                           {AttrUnderline, ";4"},
                                                           {AttrReverse, ";7"},
                                                           {AttrStrike, ";9"}};
    for (const auto &[attr, code] : attrs)
        if (m_pen.attrs & attr)
            sgr += code;
    const auto colour = [&](std::uint32_t c, int base) {
        if (TerminalColor::isIndexed(c))
            sgr += ';' + QByteArray::number(base) + ";5;" +
                   QByteArray::number(TerminalColor::index(c));
        else if (TerminalColor::isRgb(c))
            sgr += ';' + QByteArray::number(base) + ";2;" + QByteArray::number((c >> 16) & 0xFF) +
                   ';' + QByteArray::number((c >> 8) & 0xFF) + ';' + QByteArray::number(c & 0xFF);
    };
    colour(m_colorPairs.foreground(m_pen.colors), 38);
    colour(m_colorPairs.background(m_pen.colors), 48);
    return sgr + 'm';
}

void TerminalModel::repairAfterResize() {
    // libvterm keeps the margins and the saved cursor through a resize even when they fall
    // past the new edges, and later reads and writes out of bounds with them. As xterm does
    // on a resize, reset the margins and bring the saved cursor inside; then put the cursor,
    // pen and cursor visibility back as they were.
    const int row = m_cursorRow, column = m_cursorColumn;
    const bool visible = m_cursorVisible;
    const QByteArray pen = penSequence();
    const auto cup = [](int r, int c) {
        return "\x1b[" + QByteArray::number(r + 1) + ';' + QByteArray::number(c + 1) + 'H';
    };
    // Restoring the saved cursor reports where it was (and brings back its pen).
    interpret("\x1b"
              "8",
              2);
    const int savedRow = std::clamp(m_cursorRow, 0, m_rows - 1);
    const int savedColumn = std::clamp(m_cursorColumn, 0, m_columns - 1);
    // In order: reset top and bottom margins; enable left-right margin mode, in which CSI s resets
    // the side margins; disable it; go to the clamped saved position and save it with ESC 7, which
    // also saves the pen ESC 8 brought back; then return to the old cursor, pen and visibility.
    const QByteArray repair = "\x1b[r\x1b[?69h\x1b[s\x1b[?69l" + cup(savedRow, savedColumn) +
                              "\x1b"
                              "7" +
                              cup(row, column) + pen + (visible ? "\x1b[?25h" : "\x1b[?25l");
    interpret(repair.constData(), static_cast<std::size_t>(repair.size()));
}

// Returns false when the key gives nothing to send, so the caller can handle it otherwise. With
// Alt, the bytes built here get an ESC prefix; keys libvterm encodes get Alt through the modifier
// instead.
bool TerminalModel::sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text) {
    const VTermModifier mod = toVTermModifier(modifiers);
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const QByteArray escape = alt ? QByteArray("\x1b") : QByteArray();

    if (key == Qt::Key_Backtab) {
        vterm_keyboard_key(m_vt, VTERM_KEY_TAB, static_cast<VTermModifier>(mod | VTERM_MOD_SHIFT));
    } else if (key == Qt::Key_Tab) {
        // Plain Tab keeps only Shift from the modifiers.
        vterm_keyboard_key(m_vt, VTERM_KEY_TAB, static_cast<VTermModifier>(mod & VTERM_MOD_SHIFT));
    } else if (key == Qt::Key_Backspace) {
        // Backspace sends DEL, or BS with Ctrl.
        m_output += escape + (ctrl ? QByteArray("\x08") : QByteArray("\x7f"));
    } else if (key == Qt::Key_Escape) {
        m_output += escape + QByteArray("\x1b");
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter's encoding is libvterm's without modifiers; Alt is the ESC prefix only.
        m_output += escape;
        vterm_keyboard_key(m_vt, VTERM_KEY_ENTER, VTERM_MOD_NONE);
    } else if (const VTermKey vkey = toVTermKey(key); vkey != VTERM_KEY_NONE) {
        vterm_keyboard_key(m_vt, vkey, mod);
    } else if (ctrl && alt && !text.isEmpty() && text.at(0) >= QChar(0x20) &&
               text.at(0) != QChar(0x7F)) {
        // AltGr arrives as Ctrl+Alt on some systems; the character it typed is what counts.
        m_output += text.toUtf8();
    } else if (const int code = ctrl ? controlCode(key) : -1; code >= 0) {
        // Example: Ctrl+Alt+C, whose text is a control character and so not taken as AltGr, sends
        // ESC then 3.
        m_output += escape + QByteArray(1, static_cast<char>(code));
    } else {
        QString typed = text;
        // With Ctrl the platform's text is a control character or empty; without it the
        // key's own character is what the user meant.
        if ((typed.isEmpty() || typed.at(0).isNonCharacter() || typed.at(0) < QChar(0x20)) &&
            !ctrl) {
            // Qt key codes for 0x20 to 0x7E are ASCII with letters upper-case, so Alt+A with empty
            // text becomes a, or A with Shift.
            if (key >= 0x20 && key <= 0x7E) {
                const QChar c(key);
                typed = (modifiers & Qt::ShiftModifier) ? QString(c) : QString(c).toLower();
            }
        }
        if (typed.isEmpty() || typed.at(0) < QChar(0x20) || typed.at(0) == QChar(0x7F))
            return false;
        m_output += escape + typed.toUtf8();
    }
    // Also flushes bytes libvterm wrote for the key.
    flushOutput();
    return true;
}

void TerminalModel::sendMouseMove(int row, int column, Qt::KeyboardModifiers modifiers) {
    reportMouse([&] {
        // Positions outside the screen are clamped to its edge.
        vterm_mouse_move(m_vt, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1),
                         toVTermModifier(modifiers));
    });
}

void TerminalModel::sendMouseButton(int button, bool pressed, Qt::KeyboardModifiers modifiers) {
    reportMouse([&] { vterm_mouse_button(m_vt, button, pressed, toVTermModifier(modifiers)); });
}

void TerminalModel::reportMouse(const std::function<void()> &report) {
    // libvterm reports buttons even to a program that never asked.
    if (m_mouseMode == MouseMode::None)
        return;
    // Only what this report adds, from before onward, is checked and possibly removed.
    const qsizetype before = m_output.size();
    report();
    dropUnsendableMouseReport(before);
    flushOutput();
}

void TerminalModel::setFocused(bool focused) {
    if (focused)
        vterm_state_focus_in(m_state);
    else
        vterm_state_focus_out(m_state);
    // Any focus report libvterm writes is sent at once.
    flushOutput();
}

void TerminalModel::dropUnsendableMouseReport(qsizetype from) {
    // The legacy encoding puts positions past column or row 94 in bytes above 0x7F, which
    // the text channel cannot carry as they are: better no report than a garbled one.
    for (qsizetype i = from; i < m_output.size(); ++i) {
        if (static_cast<unsigned char>(m_output.at(i)) >= 0x80) {
            m_output.truncate(from);
            return;
        }
    }
}

void TerminalModel::sendText(const QString &text) {
    // Sent as typed, without paste brackets or line-ending changes.
    m_output += text.toUtf8();
    flushOutput();
}

void TerminalModel::paste(const QString &text) {
    QString body = text;
    // Line endings become CR, as Enter sends: "a\r\nb\nc" becomes "a\rb\rc".
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    const qsizetype before = m_output.size();
    vterm_keyboard_start_paste(m_vt);
    // Inside brackets, a pasted end marker would let the rest run as typed commands.
    if (m_output.size() != before)
        body.remove(QLatin1String("\x1b[201~"));
    m_output += body.toUtf8();
    vterm_keyboard_end_paste(m_vt);
    flushOutput();
}

QString TerminalModel::lineText(int index) const {
    // index counts scroll-back then screen lines.
    return lineText(index, 0, line(index).length());
}

QString TerminalModel::lineText(int index, int fromColumn, int toColumn) const {
    const TerminalLine &l = line(index);
    // Past the written cells there are only blanks, which are trimmed anyway.
    toColumn = std::min(toColumn, l.length());
    QString text;
    for (int c = std::max(fromColumn, 0); c < toColumn; ++c) {
        const TerminalCell &cell = l.cells[static_cast<std::size_t>(c)];
        // Right halves are skipped so each wide character appears once; unwritten cells read as
        // spaces.
        if (cell.width == 0)
            continue;
        const char32_t ch = cell.ch == 0 ? U' ' : cell.ch;
        text += QString::fromUcs4(&ch, 1);
        if (cell.attrs & AttrCombining)
            if (const std::u32string *marks = l.marksAt(c))
                text += QString::fromUcs4(marks->data(), static_cast<qsizetype>(marks->size()));
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return text;
}

std::vector<bool> TerminalModel::takeDamage() {
    // Clearing damage would break the fast glyph path's assumption that its cached row is damaged,
    // so the cache is dropped too.
    m_glyphRow = -1;
    // When everything is damaged every flag starts true and the per-row table is not read.
    std::vector<bool> damage(m_damage.size(), m_allDamaged);
    if (!m_allDamaged)
        for (std::size_t r = 0; r < m_damage.size(); ++r)
            damage[r] = m_damage[r] != 0;
    std::fill(m_damage.begin(), m_damage.end(), 0);
    m_allDamaged = false;
    return damage;
}

} // namespace tessivar::terminal
