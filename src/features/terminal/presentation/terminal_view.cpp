/*
 * A QML item that shows a terminal model through a TerminalPainter and turns key, mouse, wheel and
 * focus events into input for the model, or into local selection, scrolling and clipboard actions.
 * Preferences arrive as separate QML properties and are merged into m_prefs. They are applied once
 * the component is complete: theme and style are rebuilt, the model is resized to the cell grid
 * and the item is repainted. The model's changed signal drives repaints of only its damaged rows,
 * or shifts the scroll offset so scrolled-back lines stay put. m_scrollOffset counts lines back
 * from the bottom, and topLine turns it into a model line.
 */
#include "terminal_view.h"

#include "ctrl_latch.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QStyleHints>

#include <cmath>

namespace tessivar::terminal {

namespace {
// Milliseconds a left press must be held without dragging before it selects the word under it.
constexpr int kLongPressMs = 500;
// Lines scrolled, or arrow keys sent, per wheel notch of 120 angle units.
constexpr int kWheelLines = 3;
} // namespace

// The painter starts from the default m_prefs; the real preferences are applied in
// componentComplete.
TerminalView::TerminalView(QQuickItem *parent)
    : QQuickPaintedItem(parent),
      m_painter(TerminalThemeBuilder::theme(m_prefs), TerminalThemeBuilder::style(m_prefs)) {
    // Opaque painting with the theme background as fill colour, matching the fill that paint draws
    // itself.
    setOpaquePainting(true);
    setFillColor(QColor::fromRgba(m_painter.palette().theme().background));
    // The right button matters only to remote programs that ask for the mouse; the middle
    // one also pastes the selection where the system has one (X11).
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    setAcceptHoverEvents(true);
    setCursor(QCursor(Qt::IBeamCursor));
    // With input methods off, keys arrive as plain key events whose text keyPressEvent forwards.
    setFlag(ItemAcceptsInputMethod, false);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(kLongPressMs);
    // Acts only if the left button is still down and no drag started; setting m_pressConsumed
    // keeps the release from also acting as a tap.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressed && !m_dragging) {
            selectWordAt(m_pressPosition);
            m_pressConsumed = true;
        }
    });
}

void TerminalView::setModel(TerminalModel *model) {
    if (model == m_model)
        return;
    // Old connections are dropped first, so a replaced model no longer triggers repaints or clears
    // the selection.
    disconnect(m_modelConnection);
    disconnect(m_switchConnection);
    m_model = model;
    // Reset without emitting scrollOffsetChanged; the update below repaints.
    m_scrollOffset = 0;
    if (m_model) {
        m_modelConnection =
            connect(m_model, &TerminalModel::changed, this, &TerminalView::onModelChanged);
        // On a switch between screens the selection is cleared and the view returns to the bottom.
        m_switchConnection = connect(m_model, &TerminalModel::screenSwitched, this, [this] {
            if (m_selection)
                m_selection->clear();
            setScrollOffset(0);
        });
        // Absolute index just past the scroll-back, counting dropped lines; onModelChanged
        // compares it with the new value to learn how many lines output pushed up.
        m_lastBottom = m_model->buffer().dropped() + m_model->scrollbackCount();
        reportColors();
        layoutCells();
    }
    update();
    Q_EMIT modelChanged();
}

void TerminalView::setSelection(TerminalSelection *selection) {
    if (selection == m_selection)
        return;
    disconnect(m_selectionConnection);
    m_selection = selection;
    if (m_selection)
        m_selectionConnection =
            connect(m_selection, &TerminalSelection::changed, this, [this] { update(); });
    update();
    Q_EMIT selectionChanged();
}

void TerminalView::setPadding(qreal padding) {
    if (qFuzzyCompare(padding, m_padding))
        return;
    m_padding = padding;
    layoutCells();
    update();
    Q_EMIT paddingChanged();
}

void TerminalView::setAutofocus(bool autofocus) {
    if (autofocus == m_autofocus)
        return;
    m_autofocus = autofocus;
    // Focusing needs a window and a finished item; itemChange and componentComplete apply
    // autofocus later otherwise.
    if (m_autofocus && isComponentComplete() && window())
        forceActiveFocus();
    Q_EMIT autofocusChanged();
}

void TerminalView::setKeyHook(const QJSValue &hook) {
    m_jsKeyHook = hook;
    Q_EMIT keyHookChanged();
}

void TerminalView::setPrefs(const settings::TerminalPrefs &prefs) {
    // Equal preferences return early, so QML setting the same value again does not rebuild fonts.
    if (prefs == m_prefs)
        return;
    m_prefs = prefs;
    // QML sets the preferences one by one while it builds the item: they are applied once,
    // when it is complete.
    if (isComponentComplete())
        applyPrefs();
}

void TerminalView::setGreenIntensity(qreal value) {
    // Each setter hands setPrefs a copyWith of m_prefs naming one field, so the equality check and
    // the completion gate cover all four.
    setPrefs(m_prefs.copyWith({.greenIntensity = value}));
}
void TerminalView::setFontSize(qreal value) {
    setPrefs(m_prefs.copyWith({.fontSize = value}));
}
void TerminalView::setDensity(qreal value) {
    setPrefs(m_prefs.copyWith({.density = value}));
}
void TerminalView::setFont(int value) {
    // 0 selects inter; any other integer selects the mono font.
    setPrefs(m_prefs.copyWith({.font = value == 0 ? settings::TerminalFont::inter
                                                  : settings::TerminalFont::jetBrainsMono}));
}

void TerminalView::applyPrefs() {
    // Rebuilt on every change of the preferences, so an open terminal follows the settings.
    m_painter.setTheme(TerminalThemeBuilder::theme(m_prefs));
    m_painter.setStyle(TerminalThemeBuilder::style(m_prefs));
    setFillColor(QColor::fromRgba(m_painter.palette().theme().background));
    reportColors();
    layoutCells();
    update();
    Q_EMIT prefsChanged();
}

void TerminalView::reportColors() {
    if (m_model) {
        const TerminalTheme &theme = m_painter.palette().theme();
        m_model->setReportedColors(theme.foreground, theme.background);
    }
}

void TerminalView::layoutCells() {
    // Does nothing until there is a model and a positive size; setModel and geometryChange call it
    // again.
    if (!m_model || width() <= 0 || height() <= 0)
        return;
    const QSize cell = m_painter.cellSize();
    // Width 800, padding 8 and cell width 9 give floor(784 / 9) = 87 columns; leftover pixels stay
    // blank at the right and bottom.
    const int columns = static_cast<int>(std::floor((width() - 2 * m_padding) / cell.width()));
    const int rows = static_cast<int>(std::floor((height() - 2 * m_padding) / cell.height()));
    m_model->resize(columns, rows, cell.width(), cell.height());
    // A resize may leave fewer scroll-back lines, so the offset is clamped to the new count.
    setScrollOffset(std::min(m_scrollOffset, m_model->scrollbackCount()));
}

void TerminalView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        layoutCells();
        update();
    }
}

int TerminalView::topLine() const {
    return m_model ? m_model->scrollbackCount() - m_scrollOffset : 0;
}

void TerminalView::onModelChanged() {
    if (!m_model)
        return;
    // An arrow while the program takes the pointer, as xterm shows.
    const Qt::CursorShape shape =
        m_model->mouseMode() == TerminalModel::MouseMode::None ? Qt::IBeamCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape)
        setCursor(QCursor(shape));
    // Counting dropped lines keeps this growing even once the scroll-back is full and the oldest
    // lines are discarded.
    const std::int64_t bottom = m_model->buffer().dropped() + m_model->scrollbackCount();
    // Damage is taken before the scrolled-back branch, which repaints everything and ignores it.
    const std::vector<bool> damage = m_model->takeDamage();
    if (m_scrollOffset > 0) {
        // Scrolled back: keep the same lines in view while output arrives below.
        const auto offset = static_cast<int>(m_scrollOffset + (bottom - m_lastBottom));
        m_lastBottom = bottom;
        setScrollOffset(std::clamp(offset, 0, m_model->scrollbackCount()));
        update();
        return;
    }
    m_lastBottom = bottom;
    int first = -1;
    // Runs one past the end, where the row counts as undamaged, so a run reaching the last row is
    // still flushed; damage [0,1,1,0,1] gives updateRows(1,3) and updateRows(4,5).
    for (int row = 0; row <= static_cast<int>(damage.size()); ++row) {
        const bool damaged =
            row < static_cast<int>(damage.size()) && damage[static_cast<std::size_t>(row)];
        if (damaged && first < 0)
            first = row;
        if (!damaged && first >= 0) {
            updateRows(first, row);
            first = -1;
        }
    }
}

void TerminalView::updateRows(int first, int last) {
    const int ch = m_painter.cellSize().height();
    // Glyph ink reaching past the rows is theirs too.
    const int ink = m_painter.inkOverflow();
    // Cell height 18, padding 8, rows 2..4 and ink 3 give y = 8 + 36 − 3 = 41 and height 36 + 6 =
    // 42; the intersection keeps the rectangle inside the item.
    const QRectF rows(0, m_padding + qreal(first) * ch - ink, width(),
                      qreal(last - first) * ch + 2 * ink);
    update(rows.intersected(boundingRect()).toAlignedRect());
}

void TerminalView::setScrollOffset(int offset) {
    // Only the lower bound is enforced here; scrollBy, layoutCells and onModelChanged clamp the
    // upper one to the scroll-back count.
    offset = std::max(offset, 0);
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    update();
    Q_EMIT scrollOffsetChanged();
}

void TerminalView::scrollBy(int lines) {
    // Positive counts move back into history, negative ones toward the bottom.
    if (m_model)
        setScrollOffset(std::clamp(m_scrollOffset + lines, 0, m_model->scrollbackCount()));
}

void TerminalView::scrollToBottom() {
    setScrollOffset(0);
}

void TerminalView::copy() {
    if (!m_model || !m_selection || m_selection->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_selection->text(*m_model));
}

void TerminalView::paste() {
    pasteFrom(QClipboard::Clipboard);
}

void TerminalView::pasteFrom(QClipboard::Mode mode) {
    if (!m_model)
        return;
    const QString text = QGuiApplication::clipboard()->text(mode);
    if (text.isEmpty())
        return;
    m_model->paste(text);
    // The view returns to the live screen, where the pasted text goes.
    scrollToBottom();
}

void TerminalView::publishSelection() {
    // What the user selects becomes the system's selection, for middle-click pastes here
    // and in other applications, as in every X11 terminal.
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Platforms without a primary selection report no support, and then nothing is published.
    if (!m_model || !m_selection || m_selection->isEmpty() || !clipboard->supportsSelection())
        return;
    clipboard->setText(m_selection->text(*m_model), QClipboard::Selection);
}

void TerminalView::selectAll() {
    if (m_model && m_selection) {
        m_selection->selectAll(*m_model);
        publishSelection();
    }
}

QPoint TerminalView::screenCellAt(QPointF position) const {
    const QSize cell = m_painter.cellSize();
    // floor rather than truncation, so a point in the left or top padding gives −1, not 0; cellAt
    // clamps, reportMouse does not.
    return {static_cast<int>(std::floor((position.x() - m_padding) / cell.width())),
            static_cast<int>(std::floor((position.y() - m_padding) / cell.height()))};
}

bool TerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const {
    // Shift keeps the pointer for selecting, as in xterm; and scrolled back, the pointer is
    // not over the program's screen.
    return m_model && m_model->mouseMode() != TerminalModel::MouseMode::None &&
           !(modifiers & Qt::ShiftModifier) && m_scrollOffset == 0;
}

void TerminalView::reportMouse(QPointF position, Qt::KeyboardModifiers modifiers, int button,
                               bool pressed) {
    const QPoint cell = screenCellAt(position);
    // Only Ctrl and Alt are passed on; Shift never arrives here, because reportsMouse refuses it.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    // Position goes first, as row then column; button 0 reports motion only.
    m_model->sendMouseMove(cell.y(), cell.x(), mods);
    if (button > 0)
        m_model->sendMouseButton(button, pressed, mods);
}

TerminalPoint TerminalView::cellAt(QPointF position) const {
    if (!m_model)
        return {};
    const QPoint cell = screenCellAt(position);
    // Clamped into the grid, so presses in the padding or past the edge select edge cells.
    const int column = std::clamp(cell.x(), 0, m_model->columns() - 1);
    const int row = std::clamp(cell.y(), 0, m_model->rows() - 1);
    // Same absolute numbering, dropped lines included, as m_lastBottom.
    return {m_model->buffer().dropped() + topLine() + row, column};
}

void TerminalView::selectWordAt(QPointF position) {
    if (m_model && m_selection) {
        m_selection->selectWord(*m_model, cellAt(position));
        publishSelection();
    }
}

void TerminalView::paint(QPainter *painter) {
    const QColor background = QColor::fromRgba(m_painter.palette().theme().background);
    // Only the dirty area is filled and repainted; without clipping, the whole item.
    QRectF clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
    if (clip.isEmpty())
        clip = boundingRect();
    painter->fillRect(clip, background);
    if (!m_model)
        return;
    const int ch = m_painter.cellSize().height();
    // Clip top 50, padding 8 and cell height 18 give floor(42 / 18) = 2; a bottom of 100 gives
    // ceil(92 / 18) = 6, so rows 2..5 are painted, with the last row capped at the model's rows.
    const int first = std::max(0, static_cast<int>(std::floor((clip.top() - m_padding) / ch)));
    const int last =
        std::min(m_model->rows(), static_cast<int>(std::ceil((clip.bottom() - m_padding) / ch)));
    painter->save();
    painter->translate(m_padding, m_padding);
    m_painter.paintRows(*painter, *m_model, first, last, topLine(), m_selection, hasActiveFocus());
    painter->restore();
}

void TerminalView::keyPressEvent(QKeyEvent *event) {
    // The C++ hook runs first, then the QML hook with key, modifiers as an int, and text; either
    // returning true swallows the key before the shortcuts and the program.
    if (m_keyHook && m_keyHook(*event)) {
        event->accept();
        return;
    }
    if (m_jsKeyHook.isCallable()) {
        const QJSValue handled = m_jsKeyHook.call({QJSValue(event->key()),
                                                   QJSValue(static_cast<int>(event->modifiers())),
                                                   QJSValue(event->text())});
        if (handled.toBool()) {
            event->accept();
            return;
        }
    }
    // Only these four modifiers count, so other flags such as the keypad one do not stop a
    // shortcut from matching.
    const Qt::KeyboardModifiers mods =
        event->modifiers() &
        (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // Plain Ctrl+C is not taken here and falls through to sendKey.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
        copy();
        event->accept();
        return;
    }
    // Ctrl+V and Ctrl+Shift+V both paste, so plain Ctrl+V never reaches the program; likewise
    // Ctrl+A below.
    if ((mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) &&
        key == Qt::Key_V) {
        paste();
        event->accept();
        return;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_A) {
        selectAll();
        event->accept();
        return;
    }
    if (mods == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        // With 24 rows a page is 23 lines, one line of overlap; at least 1.
        const int page = m_model ? std::max(1, m_model->rows() - 1) : 1;
        scrollBy(key == Qt::Key_PageUp ? page : -page);
        event->accept();
        return;
    }
    // Only keys the model accepts return the view to the bottom; others are ignored and propagate
    // to parent items.
    if (m_model && m_model->sendKey(static_cast<Qt::Key>(key), event->modifiers(), event->text())) {
        scrollToBottom();
        event->accept();
        return;
    }
    event->ignore();
}

namespace {
// 1 left, 2 middle, 3 right; the wheel sends 4 and 5; 0 marks buttons pressForProgram refuses.
int mouseButtonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}
} // namespace

bool TerminalView::pressForProgram(QMouseEvent *event) {
    const int button = mouseButtonNumber(event->button());
    if (button == 0 || !reportsMouse(event->modifiers()))
        return false;
    forceActiveFocus(Qt::MouseFocusReason);
    // Remembered so that moves and the release of this button go to the program even if Shift or
    // the mouse mode changes meanwhile.
    m_reportedButtons |= event->button();
    reportMouse(event->position(), event->modifiers(), button, true);
    event->accept();
    return true;
}

void TerminalView::mousePressEvent(QMouseEvent *event) {
    if (pressForProgram(event))
        return;
    // Without a primary selection, the middle button falls through to be ignored.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        forceActiveFocus(Qt::MouseFocusReason);
        pasteFrom(QClipboard::Selection);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Starts the tap, drag or long-press handling that mouseMoveEvent and mouseReleaseEvent
    // finish.
    m_pressPosition = event->position();
    m_pressed = true;
    m_dragging = false;
    m_pressConsumed = false;
    m_longPress.start();
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event) {
    // While any reported button is down, every move is reported with button 0.
    if (m_reportedButtons != Qt::NoButton) {
        if (m_model)
            reportMouse(event->position(), event->modifiers(), 0, false);
        event->accept();
        return;
    }
    if (!m_pressed)
        return;
    if (!m_dragging) {
        const QPointF moved = event->position() - m_pressPosition;
        // Half the platform's drag distance, measured as Manhattan length: with a distance of 10,
        // moves under 5 pixels are still a tap.
        if (moved.manhattanLength() < QGuiApplication::styleHints()->startDragDistance() / 2.0)
            return;
        m_dragging = true;
        m_longPress.stop();
    }
    if (m_model && m_selection)
        m_selection->select(cellAt(m_pressPosition), cellAt(event->position()));
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event) {
    // A release is reported only for a button whose press was, and that button leaves the set.
    if (m_reportedButtons & event->button()) {
        m_reportedButtons &= ~event->button();
        if (m_model)
            reportMouse(event->position(), event->modifiers(), mouseButtonNumber(event->button()),
                        false);
        event->accept();
        return;
    }
    m_longPress.stop();
    if (m_pressed && m_dragging)
        publishSelection();
    if (m_pressed && !m_dragging && !m_pressConsumed) {
        // A tap: clears the selection, or else takes the focus.
        if (m_selection && !m_selection->isEmpty())
            m_selection->clear();
        else
            forceActiveFocus(Qt::MouseFocusReason);
    }
    m_pressed = false;
    m_dragging = false;
    event->accept();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event) {
    // To the program, the second click of a double click is a click like the first.
    if (pressForProgram(event))
        return;
    // The timer is stopped so it cannot select a second time; m_pressConsumed keeps the release
    // from clearing the new selection.
    m_longPress.stop();
    selectWordAt(event->position());
    m_pressConsumed = true;
    event->accept();
}

void TerminalView::wheelEvent(QWheelEvent *event) {
    // 240 angle units give 2 notches; deltas under 120, as from fine-grained touchpads, truncate
    // to 0 and do nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && reportsMouse(event->modifiers())) {
        for (int i = 0; i < std::abs(steps); ++i)
            reportMouse(event->position(), event->modifiers(), steps > 0 ? 4 : 5, true);
    } else if (steps != 0 && m_model && m_model->isAltScreen()) {
        // The alternate screen has no scroll-back: full-screen programs (less, man) that
        // did not ask for the mouse scroll with the arrow keys instead.
        for (int i = 0; i < std::abs(steps) * kWheelLines; ++i)
            m_model->sendKey(steps > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, {});
    } else if (steps != 0) {
        // Wheel up gives positive steps, which scroll back.
        scrollBy(steps * kWheelLines);
    }
    event->accept();
}

void TerminalView::hoverMoveEvent(QHoverEvent *event) {
    // Hover is reported only in the mode that asks for all motion; moves with a button down come
    // through mouseMoveEvent.
    if (m_model && m_model->mouseMode() == TerminalModel::MouseMode::Move &&
        reportsMouse(event->modifiers()))
        reportMouse(event->position(), event->modifiers(), 0, false);
    QQuickPaintedItem::hoverMoveEvent(event);
}

void TerminalView::focusInEvent(QFocusEvent *event) {
    QQuickPaintedItem::focusInEvent(event);
    // The repaint redraws the cursor, which the painter draws filled with focus and outlined
    // without.
    if (m_model)
        m_model->setFocused(true);
    update();
}

void TerminalView::focusOutEvent(QFocusEvent *event) {
    QQuickPaintedItem::focusOutEvent(event);
    if (m_model)
        m_model->setFocused(false);
    update();
}

void TerminalView::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    // The item gained a window; componentComplete may have run without one, so autofocus is
    // applied here.
    if (change == ItemSceneChange && value.window && m_autofocus && isComponentComplete())
        forceActiveFocus();
}

void TerminalView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // applyPrefs runs once here, applying every preference QML set while building the item.
    setAccessibility();
    applyPrefs();
    if (m_autofocus && window())
        forceActiveFocus();
}

void TerminalView::setAccessibility() {
    // The attached Accessible properties are QML's; reach them through the context that
    // created the item, leaving alone what the screen set itself.
    QQmlContext *context = qmlContext(this);
    if (!context)
        return;
    QQmlProperty role(this, QStringLiteral("Accessible.role"), context);
    // The role is written only if it differs, and the name only if empty, so values set in QML
    // win.
    if (role.isValid() && role.read().toInt() != QAccessible::Terminal)
        role.write(QVariant::fromValue(static_cast<int>(QAccessible::Terminal)));
    QQmlProperty name(this, QStringLiteral("Accessible.name"), context);
    if (name.isValid() && name.read().toString().isEmpty())
        name.write(QStringLiteral("Terminal"));
}

void registerTerminalQmlTypes() {
    qmlRegisterType<TerminalView>("Tessivar.Terminal", 1, 0, "TerminalView");
    qmlRegisterType<TerminalSelection>("Tessivar.Terminal", 1, 0, "TerminalSelection");
    qmlRegisterType<CtrlLatch>("Tessivar.Terminal", 1, 0, "CtrlLatch");
    // Uncreatable: QML can only receive the model through a property, not build one.
    qmlRegisterUncreatableType<TerminalModel>(
        "Tessivar.Terminal", 1, 0, "TerminalModel",
        QStringLiteral("The session owns the terminal model."));
}

} // namespace tessivar::terminal
