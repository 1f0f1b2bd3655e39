#pragma once

#include "features/settings/domain/terminal_prefs.h"
#include "features/terminal/emulator/terminal_model.h"
#include "features/terminal/emulator/terminal_selection.h"
#include "terminal_painter.h"

#include <QClipboard>
#include <QJSValue>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>

#include <functional>

class QKeyEvent;

namespace tessivar::terminal {

// Paints a terminal model and takes the keyboard. The session's model and the screen's
// selection are given; the theme and text style follow the terminal preferences.
class TerminalView : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(
        tessivar::terminal::TerminalModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(tessivar::terminal::TerminalSelection *selection READ selection WRITE setSelection
                   NOTIFY selectionChanged)
    Q_PROPERTY(qreal padding READ padding WRITE setPadding NOTIFY paddingChanged)
    Q_PROPERTY(bool autofocus READ autofocus WRITE setAutofocus NOTIFY autofocusChanged)
    // Called with (key, modifiers, text) before anything else; true means handled.
    Q_PROPERTY(QJSValue keyHook READ keyHook WRITE setKeyHook NOTIFY keyHookChanged)
    Q_PROPERTY(qreal greenIntensity READ greenIntensity WRITE setGreenIntensity NOTIFY prefsChanged)
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY prefsChanged)
    Q_PROPERTY(qreal density READ density WRITE setDensity NOTIFY prefsChanged)
    // 0 Inter, 1 JetBrains Mono, as the stored preference.
    Q_PROPERTY(int font READ font WRITE setFont NOTIFY prefsChanged)
    Q_PROPERTY(int scrollOffset READ scrollOffset NOTIFY scrollOffsetChanged)

public:
    using KeyHook = std::function<bool(const QKeyEvent &)>;

    explicit TerminalView(QQuickItem *parent = nullptr);

    TerminalModel *model() const { return m_model; }
    void setModel(TerminalModel *model);
    TerminalSelection *selection() const { return m_selection; }
    void setSelection(TerminalSelection *selection);
    qreal padding() const { return m_padding; }
    void setPadding(qreal padding);
    bool autofocus() const { return m_autofocus; }
    void setAutofocus(bool autofocus);
    QJSValue keyHook() const { return m_jsKeyHook; }
    void setKeyHook(const QJSValue &hook);
    // For C++ screens; runs before the QML hook.
    void setKeyHook(KeyHook hook) { m_keyHook = std::move(hook); }

    void setPrefs(const settings::TerminalPrefs &prefs);
    qreal greenIntensity() const { return m_prefs.greenIntensity; }
    void setGreenIntensity(qreal value);
    qreal fontSize() const { return m_prefs.fontSize; }
    void setFontSize(qreal value);
    qreal density() const { return m_prefs.density; }
    void setDensity(qreal value);
    int font() const { return static_cast<int>(m_prefs.font); }
    void setFont(int value);

    // Lines scrolled back from the bottom.
    int scrollOffset() const { return m_scrollOffset; }
    Q_INVOKABLE void scrollBy(int lines);
    Q_INVOKABLE void scrollToBottom();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void selectAll();
    QSize cellSize() const { return m_painter.cellSize(); }
    // The cell under a point of the item.
    TerminalPoint cellAt(QPointF position) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void modelChanged();
    void selectionChanged();
    void paddingChanged();
    void autofocusChanged();
    void keyHookChanged();
    void prefsChanged();
    void scrollOffsetChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void onModelChanged();
    void applyPrefs();
    void layoutCells();
    void setScrollOffset(int offset);
    int topLine() const;
    // Selects the word under a point; it becomes the system selection too.
    void selectWordAt(QPointF position);
    void pasteFrom(QClipboard::Mode mode);
    void publishSelection();
    // Programs may ask for the default colours: the model answers with the painted ones.
    void reportColors();
    // Screen row and column under a point, unclamped.
    QPoint screenCellAt(QPointF position) const;
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    // Button 0 reports only where the pointer is.
    void reportMouse(QPointF position, Qt::KeyboardModifiers modifiers, int button, bool pressed);
    // A press the remote program asked for goes to it (true), focusing the terminal.
    bool pressForProgram(QMouseEvent *event);
    void updateRows(int first, int last);
    void setAccessibility();

    QPointer<TerminalModel> m_model;
    QPointer<TerminalSelection> m_selection;
    QMetaObject::Connection m_modelConnection;
    QMetaObject::Connection m_switchConnection;
    QMetaObject::Connection m_selectionConnection;
    settings::TerminalPrefs m_prefs;
    TerminalPainter m_painter;
    qreal m_padding = 12;
    bool m_autofocus = false;
    QJSValue m_jsKeyHook;
    KeyHook m_keyHook;
    int m_scrollOffset = 0;
    std::int64_t m_lastBottom = 0;

    // Pointer gestures: a tap, a drag that selects, a long press that selects a word.
    QPointF m_pressPosition;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_pressConsumed = false;
    QTimer m_longPress;
    // Buttons whose press went to the remote program, so their release goes there too.
    Qt::MouseButtons m_reportedButtons;
};

// Makes TerminalView, TerminalSelection, CtrlLatch and TerminalModel known to QML as
// Tessivar.Terminal.
void registerTerminalQmlTypes();

} // namespace tessivar::terminal
