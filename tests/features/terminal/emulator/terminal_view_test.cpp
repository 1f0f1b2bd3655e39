/*
 * Drives a real TerminalView in a Qt Quick window against a live model, checking layout, key
 * routing, scrolling, pointer selection, mouse and focus reports to programs, damage-limited
 * repainting and painted pixels. The Screen fixture owns the window, model and selection. It
 * records every string the model sends to the program and every resize it reports, and it places
 * the view so that cellCentre can map a row and column to a window point through the 12-pixel
 * padding. Tests feed the model bytes and push synthetic events at the window, then read the
 * selection, the sent text or grabbed frames. main sets the platform, renderer, fonts and QML
 * types before any test runs.
 */
#include "features/terminal/presentation/terminal_view.h"
#include "terminal_test_fonts.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tessivar::terminal;

namespace {

// Records what each paint call was asked to cover.
class ProbeView : public TerminalView {
public:
    using TerminalView::TerminalView;
    // One clip rectangle per paint call, rounded out to whole pixels; tests clear it, grab a frame
    // and then count or bound what was painted.
    std::vector<QRect> paints;
    void paint(QPainter *painter) override {
        paints.push_back(painter->clipBoundingRect().toAlignedRect());
        TerminalView::paint(painter);
    }
};

struct Screen {
    QQuickWindow window;
    TerminalModel model;
    TerminalSelection selection;
    ProbeView *view = nullptr;
    QString sent;
    std::vector<std::array<int, 4>> resizes;

    // The handlers are set before the view is created and given the model, so the resizes made
    // while it lays out are recorded. The 812 × 512 view leaves 788 × 488 pixels inside the
    // padding.
    Screen() {
        model.setOutputHandler([this](const QString &text) { sent += text; });
        model.setResizeHandler([this](int c, int r, int w, int h) {
            resizes.push_back({c, r, w, h});
        });
        window.resize(812, 512);
        view = new ProbeView(window.contentItem());
        view->setSize(QSizeF(812, 512));
        view->setModel(&model);
        view->setSelection(&selection);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->forceActiveFocus();
    }
    QSize cell() const { return view->cellSize(); }
    // Padding plus the whole cells before it plus half a cell: with 8 × 14 cells, row 1, column 2
    // is at (12 + 16 + 4, 12 + 14 + 7) = (32, 33).
    QPoint cellCentre(int row, int column) const {
        return QPoint(12 + column * cell().width() + cell().width() / 2,
                      12 + row * cell().height() + cell().height() / 2);
    }
    // Presses the left button on the first row's `from` column and releases it on `to`.
    void drag(int from, int to, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(&window, Qt::LeftButton, mods, cellCentre(0, from));
        QTest::mouseMove(&window, cellCentre(0, to));
        QTest::mouseRelease(&window, Qt::LeftButton, mods, cellCentre(0, to));
    }
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&window, key, mods);
    }
    QImage frame() { return window.grabWindow(); }
};

// X11 hands the selection over through the event loop.
bool waitFor(const std::function<bool()> &condition) {
    // Polls up to 100 times, 20 ms apart, about two seconds, then checks the condition once more
    // so that a late success still counts.
    for (int i = 0; i < 100 && !condition(); ++i)
        QTest::qWait(20);
    return condition();
}

} // namespace

TEST(TerminalView, LayoutFitsWholeCellsInsideThePadding) {
    Screen s;
    const QSize cell = s.cell();
    ASSERT_GT(cell.width(), 3);
    ASSERT_EQ(cell.height(), 14); // 14 px type, line height 1.0
    // Only whole cells fit: with 8-pixel cells, 788 / 8 gives 98 columns, and 488 / 14 gives 34
    // rows.
    EXPECT_EQ(s.model.columns(), (812 - 24) / cell.width());
    EXPECT_EQ(s.model.rows(), (512 - 24) / cell.height());
    ASSERT_FALSE(s.resizes.empty());
    const std::array<int, 4> last = {s.model.columns(), s.model.rows(), cell.width(),
                                     cell.height()};
    // The last report carries the grid first and the cell's pixel size after it.
    EXPECT_EQ(s.resizes.back(), last);

    s.view->setSize(QSizeF(10, 10)); // smaller than the padding: still one cell
    EXPECT_EQ(s.model.columns(), 1);
    EXPECT_EQ(s.model.rows(), 1);
}

TEST(TerminalView, KeysGoToTheHookThenTheShortcutsThenTheShell) {
    Screen s;
    std::vector<int> hooked;
    s.view->setKeyHook([&](const QKeyEvent &e) {
        hooked.push_back(e.key());
        return e.key() == Qt::Key_F2;
    });
    // The hook runs before anything else, and returning true for F2 stops the key there.
    s.key(Qt::Key_F2);
    EXPECT_EQ(s.sent, QString()) << "the hook handled it";

    s.model.feed("first line\r\nsecond");
    s.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(s.sent, QString()) << "Ctrl+A selects, sends nothing";
    ASSERT_FALSE(s.selection.isEmpty());
    // Ctrl+Shift+C copies the selection, with a newline between the two lines, and sends nothing.
    s.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(
        QGuiApplication::clipboard()->text().startsWith(QStringLiteral("first line\nsecond")));
    EXPECT_EQ(s.sent, QString());

    QGuiApplication::clipboard()->setText(QStringLiteral("echo one\necho two"));
    // Pasting turns newlines into carriage returns, the byte Enter sends, so the two commands
    // arrive as typed lines.
    s.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(s.sent, QStringLiteral("echo one\recho two"));

    s.sent.clear();
    s.key(Qt::Key_C, Qt::ControlModifier);
    s.key(Qt::Key_Up);
    QTest::keyClick(&s.window, 'l');
    QTest::keyClick(&s.window, 's');
    // Ctrl+C without Shift reaches the program as the 0x03 byte, Up as ESC [ A, and the letters as
    // typed.
    EXPECT_EQ(s.sent, QStringLiteral("\x03\x1b[Als"));
    // The hook saw every key first (and the modifier keys on their own).
    std::erase_if(hooked, [](int k) { return k == Qt::Key_Control || k == Qt::Key_Shift; });
    const std::vector<int> expected = {Qt::Key_F2, Qt::Key_A,  Qt::Key_C, Qt::Key_V,
                                       Qt::Key_C,  Qt::Key_Up, Qt::Key_L, Qt::Key_S};
    EXPECT_EQ(hooked, expected);
}

TEST(TerminalView, WheelAndShiftPageScrollBackTypingReturnsToTheBottom) {
    Screen s;
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    s.model.feed(lines);
    const int rows = s.model.rows();

    QWheelEvent wheel(QPointF(100, 100), s.window.mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&s.window, &wheel);
    // One 120-unit notch scrolls three lines, and Shift+PageUp scrolls a screen less one row, so
    // with 34 rows the offset goes from 3 to 36 and back.
    EXPECT_EQ(s.view->scrollOffset(), 3);
    s.key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(s.view->scrollOffset(), 3 + rows - 1);
    s.key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(s.view->scrollOffset(), 3);
    EXPECT_EQ(s.sent, QString()) << "scrolling sends nothing";

    // Output while scrolled back keeps the same lines in view.
    s.model.feed("more\r\nand more\r\n");
    // Two new lines push the content up by two, so the offset grows from 3 to 5 to keep the same
    // lines on screen.
    EXPECT_EQ(s.view->scrollOffset(), 5);

    s.key(Qt::Key_X);
    // A typed key returns the view to the live screen before the key is sent.
    EXPECT_EQ(s.view->scrollOffset(), 0);
    EXPECT_EQ(s.sent, QStringLiteral("x"));

    for (int i = 0; i < 100; ++i)
        QGuiApplication::sendEvent(&s.window, &wheel);
    // 100 notches ask for 300 lines, more than the scrollback holds, so the offset stops at its
    // count.
    EXPECT_EQ(s.view->scrollOffset(), s.model.scrollbackCount()) << "no further than the oldest";
}

TEST(TerminalView, PointerSelectsAndTapsClearOrFocus) {
    Screen s;
    s.model.feed("alpha beta-gamma delta");
    // Drag from "beta" to "gamma".
    s.drag(6, 15);
    // A drag selects by character, so the hyphen between the words is kept.
    EXPECT_EQ(s.selection.text(s.model), QStringLiteral("beta-gamma"));

    // A tap clears the selection and leaves the focus where it was.
    s.view->setFocus(false);
    QTest::mouseClick(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 2));
    EXPECT_TRUE(s.selection.isEmpty());
    EXPECT_FALSE(s.view->hasActiveFocus());
    // With nothing selected, a tap takes the focus.
    QTest::mouseClick(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 2));
    EXPECT_TRUE(s.view->hasActiveFocus());

    // Columns 17 to 21 hold "delta", so a double-click on column 18 selects that word.
    QTest::mouseDClick(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 18));
    QTest::mouseRelease(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 18));
    EXPECT_EQ(s.selection.text(s.model), QStringLiteral("delta"));

    s.selection.clear();
    QTest::mousePress(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 1));
    // A press held for 700 ms without moving counts as a long press and selects the word under it.
    QTest::qWait(700);
    QTest::mouseRelease(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 1));
    EXPECT_EQ(s.selection.text(s.model), QStringLiteral("alpha")) << "long press";
}

// Runs for real under X11 (ctest starts it in Xvfb too); the offscreen platform has no
// system selection.
TEST(TerminalView, SelectionsBecomeTheSystemSelectionThatTheMiddleButtonPastes) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        GTEST_SKIP() << "this platform has no system selection";
    Screen s;
    clipboard->setText(QStringLiteral("copied"));
    s.model.feed("alpha beta gamma");
    s.drag(6, 9);
    // Columns 6 to 9 are "beta", and the system selection reaches the clipboard through the event
    // loop, so the check polls.
    EXPECT_TRUE(waitFor([&] { return clipboard->text(QClipboard::Selection) == "beta"; }));
    QTest::mouseDClick(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 12));
    QTest::mouseRelease(&s.window, Qt::LeftButton, {}, s.cellCentre(0, 12));
    EXPECT_TRUE(waitFor([&] { return clipboard->text(QClipboard::Selection) == "gamma"; }));
    EXPECT_EQ(clipboard->text(), QStringLiteral("copied")) << "the clipboard is left alone";

    s.view->setFocus(false);
    // The middle button pastes the system selection to the program and also takes the focus.
    QTest::mouseClick(&s.window, Qt::MiddleButton, {}, s.cellCentre(1, 0));
    EXPECT_EQ(s.sent, QStringLiteral("gamma"));
    EXPECT_TRUE(s.view->hasActiveFocus());

    // A program that asked for the mouse gets the middle button instead.
    s.sent.clear();
    s.model.feed("\x1b[?1000h\x1b[?1006h");
    QTest::mouseClick(&s.window, Qt::MiddleButton, {}, s.cellCentre(1, 0));
    // With SGR mouse reporting on, the middle button is button 1, reported one-based for cell (1,
    // 0) as column 1, row 2, with M on press and m on release.
    EXPECT_EQ(s.sent, QStringLiteral("\x1b[<1;1;2M\x1b[<1;1;2m"));
}

TEST(TerminalView, PointerGoesToAProgramThatAskedForTheMouseAndShiftKeepsItForSelecting) {
    Screen s;
    s.model.feed("alpha beta gamma\x1b[?1002h\x1b[?1006h");
    s.view->setFocus(false);
    s.drag(6, 9);
    QTest::mouseClick(&s.window, Qt::RightButton, {}, s.cellCentre(2, 3));
    // Button-event tracking reports the press of button 0 at column 7, the motion with the button
    // held as 32 at column 10, then the release; the right click is button 2 on cell (2, 3),
    // reported as column 4, row 3.
    EXPECT_EQ(s.sent, QStringLiteral("\x1b[<0;7;1M\x1b[<32;10;1M\x1b[<0;10;1m"
                                     "\x1b[<2;4;3M\x1b[<2;4;3m"));
    EXPECT_TRUE(s.selection.isEmpty());
    EXPECT_TRUE(s.view->hasActiveFocus()) << "a click into the program focuses the terminal";
    EXPECT_EQ(s.view->cursor().shape(), Qt::ArrowCursor);

    s.sent.clear();
    QWheelEvent wheel(s.cellCentre(1, 0), s.window.mapToGlobal(QPointF(s.cellCentre(1, 0))),
                      QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QGuiApplication::sendEvent(&s.window, &wheel);
    // 240 downward units are two notches, each reported once as button 65, the SGR code for wheel
    // down.
    EXPECT_EQ(s.sent, QStringLiteral("\x1b[<65;1;2M\x1b[<65;1;2M"));

    // On the alternate screen of a program that did not ask for the mouse, the wheel
    // becomes arrow keys, in the program's cursor-key mode.
    s.model.feed("\x1b[?1002l\x1b[?1006l\x1b[?1049h\x1b[?1h");
    s.sent.clear();
    QGuiApplication::sendEvent(&s.window, &wheel);
    // Two notches of three lines make six Down presses, each sent as ESC O B because application
    // cursor keys are on.
    EXPECT_EQ(s.sent, QStringLiteral("\x1bOB").repeated(6));
    s.model.feed("\x1b[?1l\x1b[?1049l\x1b[?1002h\x1b[?1006h");

    s.sent.clear();
    // Holding Shift keeps the drag for local selection, even though the program still wants the
    // mouse.
    s.drag(6, 9, Qt::ShiftModifier);
    EXPECT_EQ(s.selection.text(s.model), QStringLiteral("beta"));
    EXPECT_EQ(s.sent, QString());

    s.model.feed("\x1b[?1002l");
    // The I-beam comes back once mouse tracking is off.
    EXPECT_EQ(s.view->cursor().shape(), Qt::IBeamCursor);
}

TEST(TerminalView, FocusChangesReachProgramsThatAskedForThem) {
    Screen s;
    s.view->setFocus(false);
    EXPECT_EQ(s.sent, QString()) << "not asked";
    s.view->forceActiveFocus();
    s.model.feed("\x1b[?1004h");
    s.view->setFocus(false);
    s.view->forceActiveFocus();
    // Focus loss sends ESC [ O and focus gain sends ESC [ I, but only after the program has turned
    // focus reporting on.
    EXPECT_EQ(s.sent, QStringLiteral("\x1b[O\x1b[I"));
}

TEST(TerminalView, RepaintsOnlyDamagedRowsOncePerFrame) {
    Screen s;
    // Parks the cursor on row 5, so the later writes all land on that row.
    s.model.feed("\x1b[6;1H");
    s.frame();
    s.view->paints.clear();
    s.model.write("a");
    s.model.write("b");
    s.model.write("\x1b[31mc");
    // Three writes before one frame give exactly one paint.
    s.frame();
    ASSERT_EQ(s.view->paints.size(), 1u);
    const int ch = s.cell().height();
    // Row 5, and no more of its neighbours than glyph ink can reach.
    EXPECT_TRUE(s.view->paints[0].contains(QRect(0, 12 + 5 * ch, 812, ch)));
    // The clip covers all of row 5 and stays within half a row above and below it, the room glyph
    // ink may take.
    EXPECT_TRUE(QRect(0, 12 + 4 * ch + ch / 2, 812, 2 * ch).contains(s.view->paints[0]));

    s.view->paints.clear();
    s.frame();
    EXPECT_TRUE(s.view->paints.empty()) << "nothing changed, nothing painted";
}

TEST(TerminalView, PaintsColoursAtCellPositions) {
    Screen s;
    // Moves to row 2, column 4, writes two spaces on a red background, then resets and parks the
    // cursor on row 4.
    s.model.feed("\x1b[3;5H\x1b[41m  \x1b[0m\x1b[5;1H");
    const QImage image = s.frame();
    EXPECT_EQ(image.pixel(s.cellCentre(2, 4)), 0xFFFF5555u) << "red background cell";
    EXPECT_EQ(image.pixel(s.cellCentre(2, 5)), 0xFFFF5555u);
    EXPECT_EQ(image.pixel(s.cellCentre(2, 6)), 0xFF070707u);
    EXPECT_EQ(image.pixel(5, 5), 0xFF070707u) << "padding";
    // The cursor is drawn as a filled block in the cursor colour.
    EXPECT_EQ(image.pixel(s.cellCentre(4, 0)), 0xFF33FF77u) << "block cursor";

    // Text in the default colour: some pixel of the cell is the foreground green.
    s.model.feed("\x1b[10;1H\xe2\x96\x88"); // full block
    const QImage text = s.frame();
    // A full block fills its cell, so its centre shows the foreground at the default intensity
    // 0.7.
    EXPECT_EQ(text.pixel(s.cellCentre(9, 0)), TerminalThemeBuilder::foreground(0.7));

    s.view->setGreenIntensity(1.0);
    EXPECT_EQ(s.frame().pixel(s.cellCentre(9, 0)), 0xFF33FF77u) << "follows the preferences";

    // Programs that ask for the default colours hear the painted ones.
    s.model.feed("\x1b]10;?\x07\x1b]11;?\x07");
    // Answers give four hex digits per channel, each byte written twice (0x33 as 3333), and end
    // with ESC \.
    EXPECT_EQ(s.sent, QStringLiteral("\x1b]10;rgb:3333/ffff/7777\x1b\\"
                                     "\x1b]11;rgb:0707/0707/0707\x1b\\"));
}

TEST(TerminalView, DescendersAndAccentsStayWholeAtTheTightestLineHeight) {
    Screen s;
    ASSERT_EQ(s.view->density(), 1.0);
    // Ink of a cell outside its own row's band, in pixels that are not the background.
    const auto inkOutside = [&](const QImage &image, int row, int column) {
        const int cw = s.cell().width(), ch = s.cell().height();
        const int top = 12 + row * ch, x0 = 12 + column * cw;
        int above = 0, below = 0;
        for (int x = x0; x < x0 + cw; ++x) {
            for (int y = top - ch / 2; y < top; ++y)
                above += image.pixel(x, y) != 0xFF070707u;
            for (int y = top + ch; y < top + ch + ch / 2; ++y)
                below += image.pixel(x, y) != 0xFF070707u;
        }
        return std::pair{above, below};
    };
    // Puts g on row 2 and É on row 4, then moves the cursor to row 19, away from the measured
    // bands.
    s.model.feed("\x1b[3;1Hg\x1b[5;1H\xc3\x89\x1b[20;1H");
    const auto [gAbove, gBelow] = inkOutside(s.frame(), 2, 0);
    const auto [eAbove, eBelow] = inkOutside(s.frame(), 4, 0);
    EXPECT_GT(gBelow, 0) << "the tail of g reaches into the row below";
    EXPECT_GT(eAbove, 0) << "the accent of É reaches into the row above";

    // Output on the neighbouring rows repaints them without cutting that ink off.
    s.model.feed("\x1b[4;3Hx\x1b[20;1H");
    // The x lands on row 3, between the two, and damages that row; the counts must stay as they
    // were.
    const QImage after = s.frame();
    EXPECT_EQ(inkOutside(after, 2, 0).second, gBelow);
    EXPECT_EQ(inkOutside(after, 4, 0).first, eAbove);
}

TEST(TerminalView, GlyphsTheFaceLacksComeFromAFallbackFace) {
    // Each character is missing from the terminal face and present in a fallback face; its
    // counterpart, of the same width, is in no face at all and shows the missing-glyph box.
    struct Case {
        char32_t ch;
        const char *utf8, *missingUtf8, *fallback;
        int cells;
    } cases[] = {
        {0x2603, "\xe2\x98\x83", "\xf4\x8f\xbf\xbd", "monospace", 1}, // snowman; U+10FFFD
        {0x4E2D, "\xe4\xb8\xad", "\xf0\xbf\xbf\xbd", "Noto Sans Mono CJK SC", 2}, // 中; U+3FFFD
    };
    // The name resolves through the substitution set in loadTerminalTestFonts.
    const QRawFont main = QRawFont::fromFont(QFont(QStringLiteral("TessivarMono")));
    ASSERT_TRUE(main.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fallback);
        // The case holds only if the main face lacks the character and the fallback face has it;
        // otherwise the test stops here.
        ASSERT_FALSE(main.supportsCharacter(c.ch));
        const QRawFont fallback = QRawFont::fromFont(QFont(QString::fromLatin1(c.fallback)));
        ASSERT_TRUE(fallback.supportsCharacter(c.ch)) << "the fallback face is installed";
        Screen s;
        s.model.feed(QByteArray("\x1b[3;1H") + c.utf8 + "\x1b[5;1H" + c.missingUtf8 + "\x1b[20;1H");
        const QImage image = s.frame();
        const auto cellsImage = [&](int row, int column) {
            return image.copy(12 + column * s.cell().width(), 12 + row * s.cell().height(),
                              s.cell().width(), s.cell().height());
        };
        const auto ink = [](const QImage &cell) {
            int n = 0;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width(); ++x)
                    n += cell.pixel(x, y) != 0xFF070707u;
            return n;
        };
        // A wide character must leave ink in both of its cells.
        for (int column = 0; column < c.cells; ++column)
            EXPECT_GT(ink(cellsImage(2, column)), 0) << "drawn across cell " << column;
        const QImage drawn = image.copy(12, 12 + 2 * s.cell().height(), c.cells * s.cell().width(),
                                        s.cell().height());
        const QImage missing = image.copy(12, 12 + 4 * s.cell().height(),
                                          c.cells * s.cell().width(), s.cell().height());
        // The same span holding a character that no face has shows the box, so a difference means
        // the fallback glyph was drawn.
        EXPECT_NE(drawn, missing) << "and not as the missing-glyph box";
    }
}

TEST(TerminalView, QmlGetsANamedTerminalAndAKeyHook) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The QML keyHook takes the key, modifiers and text, and returns whether it handled the key.
    component.setData(R"(
        import QtQuick
        import Tessivar.Terminal
        Window {
            width: 400; height: 300; visible: true
            property alias view: view
            TerminalView {
                id: view
                anchors.fill: parent
                autofocus: true
                keyHook: function(key, modifiers, text) { return key === Qt.Key_F3 }
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    auto *view = root->property("view").value<TerminalView *>();
    ASSERT_TRUE(window && view);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(view->hasActiveFocus()) << "autofocus";

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(accessible);
    // The view shows itself to accessibility with the terminal role and the name "Terminal".
    EXPECT_EQ(accessible->role(), QAccessible::Terminal);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Terminal"));

    TerminalModel model;
    QString sent;
    model.setOutputHandler([&](const QString &text) { sent += text; });
    view->setModel(&model);
    QTest::keyClick(window, Qt::Key_F3);
    QTest::keyClick(window, Qt::Key_F4);
    // F4 reaches the program as ESC O S.
    EXPECT_EQ(sent, QStringLiteral("\x1bOS")) << "F3 went to the hook, F4 to the shell";
}

int main(int argc, char **argv) {
    // Uses the offscreen platform unless one is already chosen, as the X11 selection test needs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Windows render with Qt Quick's software backend, and grabWindow reads back those pixels.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    loadTerminalTestFonts();
    // Registering the types makes the Tessivar.Terminal import in the QML test resolvable.
    registerTerminalQmlTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
