/*
 * Drives TerminalModel with the byte strings a program would print and checks the screen,
 * scroll-back, colours, cursor, damage and the bytes the model sends back. The Terminal fixture
 * owns one model, collects everything given to its output handler in `sent` and records each
 * resize callback. Tests can then assert on screen state and on replies together. Most tests build
 * a fresh fixture, feed escape sequences through operator<<, and read cells or rows through the
 * fixture's helpers. The last test replays random output and resizes and checks invariants after
 * every step.
 */
#include "features/terminal/emulator/terminal_model.h"
#include "features/terminal/emulator/terminal_palette.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tessivar::terminal;

namespace {

// Test harness around one TerminalModel that captures its outgoing text and resize notifications,
// so a test can compare replies and callbacks against expectations after feeding input.
struct Terminal {
    TerminalModel model;
    // Accumulates every string the model hands to the output handler, such as key encodings, mouse
    // reports, pasted text and query answers. Tests clear it between checks.
    QString sent;
    // One entry per resize callback, in the order (columns, rows, and the two further integers)
    // the handler receives them.
    std::vector<std::array<int, 4>> resizes;

    Terminal() {
        // Both handlers capture `this`, so they write into the fields of the fixture that built
        // them.
        model.setOutputHandler([this](const QString &text) { sent += text; });
        model.setResizeHandler([this](int c, int r, int w, int h) {
            resizes.push_back({c, r, w, h});
        });
    }
    // Feeds a NUL-terminated string, so bytes after an embedded NUL never reach the model. An
    // empty string feeds an empty array, which the damage test relies on.
    Terminal &operator<<(const char *text) {
        model.feed(QByteArray(text));
        return *this;
    }
    // Indexes screen rows only, where 0 is the top of the visible screen and not the oldest
    // scroll-back line.
    QString row(int r) const { return model.screenText(r); }
    const TerminalCell &cell(int r, int c) const { return model.screenLine(r).cellAt(c); }
    // Cells store an index into the model's colour-pair table. This looks the pair up and returns
    // its foreground as a TerminalColor value, comparable with TerminalColor::indexed or rgb, or
    // mappable through a palette.
    std::uint32_t fg(const TerminalCell &cell) const {
        return model.colorPairs().foreground(cell.colors);
    }
    std::uint32_t bg(const TerminalCell &cell) const {
        return model.colorPairs().background(cell.colors);
    }
};

// Gives the default foreground, default background and each of the 16 ANSI slots a different
// value, so a test can tell which one a colour came from. For example, slot 2 is 0xFF000100 + 2 =
// 0xFF000102.
TerminalTheme distinctTheme() {
    TerminalTheme theme;
    theme.foreground = 0xFF0000F1;
    theme.background = 0xFF0000B1;
    for (int i = 0; i < 16; ++i)
        theme.ansi[static_cast<std::size_t>(i)] = 0xFF000100u + static_cast<std::uint32_t>(i);
    return theme;
}

} // namespace

// A new model shows 24 screen rows and no scroll-back, so lineCount equals rows.
TEST(TerminalModel, StartsAtEightyByTwentyFourOnTheMainScreen) {
    Terminal t;
    EXPECT_EQ(t.model.columns(), 80);
    EXPECT_EQ(t.model.rows(), 24);
    EXPECT_FALSE(t.model.isAltScreen());
    EXPECT_EQ(t.model.lineCount(), 24);
}

TEST(TerminalModel, SgrColoursResolveThroughThePalette) {
    const TerminalPalette palette(distinctTheme());
    struct Case {
        const char *sgr;
        std::uint32_t fg;
        std::uint32_t bg;
    };
    // Indices 0 to 15 come from the theme: 97 is bright white, slot 15, giving 0xFF00010F, and 42
    // is green, slot 2. Indices 16 to 231 form the xterm 6x6x6 cube. For 208: 208-16=192,
    // r=192/36=5, g=(192%36)/6=2, b=0, which gives levels FF, 87, 00. For 67: 51 gives r=1, g=2,
    // b=3, which gives 5F, 87, AF. Indices 232 to 255 form the grey ramp 8+10*n, so 232 is 08 and
    // 255 is EE. 39;49 and 0 return to the defaults.
    const Case cases[] = {
        {"", 0xFF0000F1, 0xFF0000B1},
        {"\x1b[31m", 0xFF000101, 0xFF0000B1},
        {"\x1b[97;42m", 0xFF00010F, 0xFF000102},
        {"\x1b[38;5;208m", 0xFFFF8700, 0xFF0000B1},
        {"\x1b[38;5;16;48;5;231m", 0xFF000000, 0xFFFFFFFF},
        {"\x1b[38;5;67m", 0xFF5F87AF, 0xFF0000B1},
        {"\x1b[48;5;232m", 0xFF0000F1, 0xFF080808},
        {"\x1b[48;5;255m", 0xFF0000F1, 0xFFEEEEEE},
        {"\x1b[38;5;3m", 0xFF000103, 0xFF0000B1},
        {"\x1b[38;2;1;2;3;48;2;250;128;7m", 0xFF010203, 0xFFFA8007},
        {"\x1b[31;41m\x1b[39;49m", 0xFF0000F1, 0xFF0000B1},
        {"\x1b[35;44m\x1b[0m", 0xFF0000F1, 0xFF0000B1},
    };
    for (const Case &c : cases) {
        // A fresh fixture per case keeps one case's SGR state out of the next.
        Terminal t;
        t << c.sgr << "X";
        const TerminalCell &cell = t.cell(0, 0);
        EXPECT_EQ(cell.ch, U'X') << c.sgr;
        EXPECT_EQ(palette.foreground(t.fg(cell)), c.fg)
            << "sgr " << QByteArray(c.sgr).mid(1).constData();
        EXPECT_EQ(palette.background(t.bg(cell)), c.bg)
            << "sgr " << QByteArray(c.sgr).mid(1).constData();
    }
}

TEST(TerminalModel, SgrAttributesSetAndReset) {
    Terminal t;
    // Each letter records the attributes in force when it was written. 22, 23, 24 and 27 clear
    // bold, italic, underline and reverse all at once, and a bare ESC[m resets everything before
    // g.
    t << "\x1b[1ma\x1b[3mb\x1b[4mc\x1b[7md\x1b[22;23;24;27me\x1b[1;4mf\x1b[mg";
    // Only these four bits are compared, so any other bits a cell carries do not affect the check.
    const std::uint8_t mask = AttrBold | AttrItalic | AttrUnderline | AttrReverse;
    const std::uint8_t expected[] = {
        AttrBold,
        AttrBold | AttrItalic,
        AttrBold | AttrItalic | AttrUnderline,
        AttrBold | AttrItalic | AttrUnderline | AttrReverse,
        0,
        AttrBold | AttrUnderline,
        0,
    };
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(t.cell(0, c).attrs & mask, expected[c]) << "column " << c;
}

TEST(TerminalModel, ErasedCellsTakeTheCurrentBackground) {
    Terminal t;
    // ESC[2K erases the whole row without moving the cursor. The row reads as empty, yet every
    // cell, up to column 79, takes the blue background set just before.
    t << "hello\x1b[44m\x1b[2K";
    EXPECT_EQ(t.row(0), QString());
    EXPECT_EQ(t.bg(t.cell(0, 0)), TerminalColor::indexed(4));
    EXPECT_EQ(t.bg(t.cell(0, 79)), TerminalColor::indexed(4));
    t << "\x1b[48;2;9;8;7m\x1b[2K";
    // A 24-bit background set afterwards is used by the next erase in the same way.
    EXPECT_EQ(t.bg(t.cell(0, 79)), TerminalColor::rgb(9, 8, 7));
}

TEST(TerminalModel, TwentyFourBitColoursStayExactWhileUnusedOnesAreForgotten) {
    // 200,000 distinct colours go by; the last 5000 lines keep 50,000 of them, and their
    // erased ends a colour of each line's own.
    Terminal t;
    // Twelve columns leave column 11 beyond the ten written cells, so that cell only ever holds
    // the colour left by the erase to end of line.
    t.model.resize(12, 20);
    const auto colour = [](int line, int column) {
        // k = line*10 + column runs from 0 to 199,999 over the 20,000 lines, so every foreground
        // in the feed is different.
        const int k = line * 10 + column;
        return TerminalColor::rgb(k >> 16, k >> 8, k);
    };
    constexpr int kLines = 20000;
    QByteArray out;
    for (int line = 0; line < kLines; ++line) {
        if (line > 0)
            out += "\r\n";
        for (int column = 0; column < 10; ++column) {
            const std::uint32_t c = colour(line, column);
            out += "\x1b[38;2;" + QByteArray::number((c >> 16) & 0xFF) + ';' +
                   QByteArray::number((c >> 8) & 0xFF) + ';' + QByteArray::number(c & 0xFF) +
                   ";48;2;0;0;" + QByteArray::number(column) + "mx";
        }
        // The background for the line end encodes the line number in its green and blue bytes. For
        // 20,000 lines these bytes never repeat, so each line's erased end is distinguishable.
        out += "\x1b[48;2;1;" + QByteArray::number(line >> 8) + ';' +
               QByteArray::number(line & 0xFF) + "m\x1b[K";
    }
    t.model.feed(out);
    ASSERT_EQ(t.model.lineCount(), TerminalModel::kMaxLines);
    // The number of lines that fell off the front of the buffer. Buffer line i therefore holds fed
    // line first + i.
    const int first = kLines - TerminalModel::kMaxLines;
    for (int i = 0; i < t.model.lineCount(); ++i) {
        for (int column = 0; column < 10; ++column) {
            const TerminalCell &cell = t.model.line(i).cellAt(column);
            ASSERT_EQ(t.fg(cell), colour(first + i, column)) << "line " << i << ":" << column;
            ASSERT_EQ(t.bg(cell), TerminalColor::rgb(0, 0, column)) << "line " << i;
        }
        const int line = first + i;
        // Column 11 was never written, so its background can only have come from ESC[K.
        ASSERT_EQ(t.bg(t.model.line(i).cellAt(11)), TerminalColor::rgb(1, line >> 8, line))
            << "line " << i;
    }
    // Each kept line can need at most 11 pairs for its cells, and the bound allows two entries per
    // cell plus two spare. If entries stayed alive for colours that have left the buffer, the
    // table would grow far past this.
    EXPECT_LE(t.model.colorPairs().tableSize(), 2u * 11 * TerminalModel::kMaxLines + 2);
}

TEST(TerminalModel, AlternateScreenLeavesTheMainScreenAndScrollbackAsTheyWere) {
    Terminal t;
    for (int i = 0; i < 30; ++i)
        t << QStringLiteral("main %1\r\n").arg(i).toUtf8().constData();
    t << "prompt$ ";
    // Captures scroll-back size, visible rows and cursor so they can be compared after the
    // alternate screen is left.
    const int scrollback = t.model.scrollbackCount();
    QStringList before;
    for (int r = 0; r < 24; ++r)
        before << t.row(r);
    const int cursorRow = t.model.cursorRow(), cursorColumn = t.model.cursorColumn();

    // 1049h switches to the alternate screen and saves the cursor. ESC[H then homes on the new,
    // empty screen.
    t << "\x1b[?1049h\x1b[H";
    EXPECT_TRUE(t.model.isAltScreen());
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(t.row(r), QString()) << "alternate screen starts empty, row " << r;
    // A full-screen editor scrolls a lot; none of it becomes scroll-back.
    for (int i = 0; i < 60; ++i)
        t << QStringLiteral("alt %1\r\n").arg(i).toUtf8().constData();
    // Each line ends with CR LF, so after "alt 59" the cursor sits on an empty bottom row. Rows 0
    // to 22 hold alt 37 to alt 59.
    EXPECT_EQ(t.row(0), QStringLiteral("alt 37"));
    EXPECT_EQ(t.model.lineCount(), 24);

    // 1049l returns to the main screen and restores the saved cursor, which the checks below
    // confirm.
    t << "\x1b[?1049l";
    EXPECT_FALSE(t.model.isAltScreen());
    EXPECT_EQ(t.model.scrollbackCount(), scrollback);
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(t.row(r), before[r]) << "row " << r;
    EXPECT_EQ(t.model.cursorRow(), cursorRow);
    EXPECT_EQ(t.model.cursorColumn(), cursorColumn);
}

TEST(TerminalModel, ScrollbackKeepsOrderAndAtMostFiveThousandLines) {
    Terminal t;
    QByteArray out;
    for (int i = 1; i <= 6000; ++i)
        out += QByteArray("line ") + QByteArray::number(i) + "\r\n";
    t.model.feed(out);
    ASSERT_EQ(t.model.lineCount(), TerminalModel::kMaxLines);
    // Every line ends in CR LF, so the cursor's empty row is the 24th screen row and the rest of
    // the capped buffer is scroll-back.
    EXPECT_EQ(t.model.scrollbackCount(), TerminalModel::kMaxLines - 24);
    // Oldest first, consecutive, ending with the last line just above the cursor.
    const int first = t.model.lineText(0).mid(5).toInt();
    EXPECT_GT(first, 1);
    for (int i = 0; i < t.model.lineCount() - 1; ++i)
        ASSERT_EQ(t.model.lineText(i), QStringLiteral("line %1").arg(first + i)) << i;
    EXPECT_EQ(t.row(22), QStringLiteral("line 6000"));
    EXPECT_EQ(t.row(23), QString());
    EXPECT_EQ(t.model.buffer().dropped(), first - 1);
}

TEST(TerminalModel, EraseSavedLinesEmptiesTheScrollbackAndLeavesTheScreen) {
    Terminal t;
    QByteArray out;
    for (int i = 1; i <= 100; ++i)
        out += QByteArray("line ") + QByteArray::number(i) + "\r\n";
    t << out.constData();
    // 100 lines plus the cursor's empty row make 101 lines. With 24 on screen, 77 are in
    // scroll-back.
    ASSERT_EQ(t.model.scrollbackCount(), 77);
    t << "\x1b[3J"; // what `clear` sends after clearing the screen
    EXPECT_EQ(t.model.scrollbackCount(), 0);
    EXPECT_EQ(t.model.lineCount(), 24);
    EXPECT_EQ(t.row(0), QStringLiteral("line 78"));
    EXPECT_EQ(t.row(22), QStringLiteral("line 100"));
    EXPECT_EQ(t.model.cursorRow(), 23);

    // On the alternate screen the main screen's saved lines stay.
    t << out.constData() << "\x1b[?1049h\x1b[3J\x1b[?1049l";
    EXPECT_EQ(t.model.scrollbackCount(), 100);

    // However the writes cut it; and only that sequence.
    const std::vector<std::vector<const char *>> writes = {
        {"\x1b", "[3J"},  {"\x1b[", "3J"},      {"\x1b[3", "J"}, {"\x1b", "[", "3", "J"},
        {"\x1b[\x1b[3J"}, {"\x1b[\x1b", "[3J"}, {"x\x1b[3Jy"}};
    for (const auto &pieces : writes) {
        Terminal u;
        u << out.constData();
        for (const char *piece : pieces)
            u << piece;
        EXPECT_EQ(u.model.scrollbackCount(), 0) << testing::PrintToString(pieces);
    }
    // Near misses leave all 77 lines: italic, erase screen, parameter 33, the private ?3J, and ESC
    // 3 J without a bracket. The last literal is split so the hex escape does not absorb the 3.
    for (const char *near : {"\x1b[3m", "\x1b[2J", "\x1b[33J", "\x1b[?3J",
                             "\x1b"
                             "3J"}) {
        Terminal u;
        u << out.constData() << near;
        EXPECT_EQ(u.model.scrollbackCount(), 77) << testing::PrintToString(near);
    }
}

TEST(TerminalModel, ScrollRegionScrollsOnlyItsLines) {
    Terminal t;
    for (int i = 0; i < 24; ++i)
        t << QStringLiteral("\x1b[%1;1Hrow %1").arg(i + 1).toUtf8().constData();
    // The region is rows 5 to 10. Two line feeds at its bottom move its contents up by two, so row
    // 5 now holds "row 7" and rows 9 and 10 are blank.
    t << "\x1b[5;10r\x1b[10;1H\n\n"; // two lines up inside rows 5..10
    // ESC[r resets the region to the whole screen. 2L then inserts two blank lines at row 2,
    // shifting everything below down by two and dropping the last two rows off the bottom.
    t << "\x1b[r\x1b[2;1H\x1b[2L";   // insert two lines at row 2
    EXPECT_EQ(t.row(0), QStringLiteral("row 1"));
    EXPECT_EQ(t.row(1), QString());
    EXPECT_EQ(t.row(2), QString());
    EXPECT_EQ(t.row(3), QStringLiteral("row 2"));
    EXPECT_EQ(t.row(6), QStringLiteral("row 7")); // row 5 went up by two inside the region
    // Index 11 now holds what was at index 9, one of the two rows blanked by the region scroll.
    EXPECT_EQ(t.row(11), QString());              // cleared bottom of the region, pushed down
    EXPECT_EQ(t.row(13), QStringLiteral("row 12"));
    // Neither the region scroll nor the line insert sends anything to scroll-back.
    EXPECT_EQ(t.model.scrollbackCount(), 0);
}

TEST(TerminalModel, InsertAndDeleteCharactersShiftTheRestOfTheLine) {
    Terminal t;
    // The cursor goes to column 2 (the b), and two characters are deleted there, closing the gap.
    t << "abcdef\x1b[1;2H\x1b[2P";
    EXPECT_EQ(t.row(0), QStringLiteral("adef"));
    // Two blanks are inserted at the cursor, still at column 2, and XY is written into them,
    // pushing def right.
    t << "\x1b[2@XY";
    EXPECT_EQ(t.row(0), QStringLiteral("aXYdef"));
}

TEST(TerminalModel, WideCharactersTakeTwoCellsAndCombiningMarksJoinTheirBase) {
    Terminal t;
    t << "a\xe4\xb8\x96"
         "b"; // a, U+4E16 (wide), b
    EXPECT_EQ(t.cell(0, 1).ch, U'\u4E16');
    EXPECT_EQ(t.cell(0, 1).width, 2);
    // The right half of a wide character is a width-0 placeholder cell.
    EXPECT_EQ(t.cell(0, 2).width, 0);
    EXPECT_EQ(t.cell(0, 3).ch, U'b');
    // The cursor advances by the character's width: 1 + 2 + 1 = 4.
    EXPECT_EQ(t.model.cursorColumn(), 4);
    // Row text includes the wide character once and skips its placeholder.
    EXPECT_EQ(t.row(0), QStringLiteral("a\u4E16b"));

    // Overwriting the right half of a wide character blanks its left half.
    t << "\x1b[1;3Hx";
    EXPECT_EQ(t.row(0), QStringLiteral("a x") + QStringLiteral("b"));
    EXPECT_EQ(t.cell(0, 1).width, 1);

    t << "\r\ne\xcc\x81z"; // e + U+0301
    EXPECT_EQ(t.row(1), QStringLiteral("e\u0301z"));
    // The combining mark joins the e's cell, so z lands in column 1 rather than 2.
    EXPECT_EQ(t.cell(1, 1).ch, U'z');

    // A wide character that does not fit in the last column wraps whole.
    t << "\x1b[3;80H\xe4\xb8\x96";
    EXPECT_EQ(t.cell(3, 0).ch, U'\u4E16');
    EXPECT_EQ(t.cell(3, 0).width, 2);
}

TEST(TerminalModel, UtfEightSplitAcrossWritesIsJoined) {
    Terminal t;
    const QByteArray text("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"); // é € 😀
    // Every cut point of the 2-, 3- and 4-byte sequences is tried, including cuts inside a
    // sequence.
    for (int split = 1; split < text.size(); ++split) {
        // The row is cleared and the cursor homed each time, so each split is checked on its own.
        t << "\x1b[H\x1b[2K";
        t.model.write(text.left(split));
        t.model.write(text.mid(split));
        EXPECT_EQ(t.row(0), QString::fromUtf8(text)) << "split at " << split;
    }
}

TEST(TerminalModel, WrappedLinesAreMarked) {
    Terminal t;
    // 100 x's fill row 0 and continue on row 1. Row 0 is marked as continuing, while row 1, ended
    // by CR LF, is not.
    t << QByteArray(100, 'x').constData() << "\r\nshort\r\n";
    // Across chunks too: the wrap happens in the second write.
    t.model.write(QByteArray(80, 'y'));
    t.model.write("z");
    EXPECT_TRUE(t.model.screenLine(0).wrapped);
    EXPECT_FALSE(t.model.screenLine(1).wrapped);
    EXPECT_FALSE(t.model.screenLine(2).wrapped);
    EXPECT_TRUE(t.model.screenLine(3).wrapped);
    EXPECT_EQ(t.row(4), QStringLiteral("z"));
}

TEST(TerminalModel, ResizeOnTheMainScreenMovesLinesToAndFromScrollback) {
    Terminal t;
    for (int i = 1; i <= 24; ++i)
        t << QStringLiteral("%1line %2").arg(i == 1 ? "" : "\r\n").arg(i).toUtf8().constData();
    ASSERT_EQ(t.model.cursorRow(), 23);

    // Shrinking from 24 to 10 rows keeps the cursor's line at the bottom and moves 14 lines into
    // scroll-back.
    t.model.resize(40, 10, 9, 18);
    EXPECT_EQ(t.model.columns(), 40);
    EXPECT_EQ(t.model.rows(), 10);
    EXPECT_EQ(t.row(9), QStringLiteral("line 24")); // the cursor's line stays in view
    EXPECT_EQ(t.model.cursorRow(), 9);
    EXPECT_EQ(t.model.scrollbackCount(), 14);
    EXPECT_EQ(t.model.lineText(0), QStringLiteral("line 1"));

    t.model.resize(40, 20, 9, 18);
    EXPECT_EQ(t.row(0), QStringLiteral("line 5")); // lines came back from scroll-back
    EXPECT_EQ(t.row(19), QStringLiteral("line 24"));
    EXPECT_EQ(t.model.cursorRow(), 19);
    t << "!";
    EXPECT_EQ(t.row(19), QStringLiteral("line 24!"));

    // Fewer rows with empty lines under the cursor drops those first.
    t << "\x1b[H\x1b[2J"
      << "top";
    // The rows under the cursor are empty and are dropped rather than pushing "top" into
    // scroll-back.
    t.model.resize(40, 5, 9, 18);
    EXPECT_EQ(t.row(0), QStringLiteral("top"));
    EXPECT_EQ(t.model.cursorRow(), 0);

    const std::vector<std::array<int, 4>> expected = {
        {40, 10, 9, 18}, {40, 20, 9, 18}, {40, 5, 9, 18}};
    // Each size change calls the resize handler once with the arguments given to resize.
    EXPECT_EQ(t.resizes, expected);
}

TEST(TerminalModel, ResizeNarrowerCutsLinesCleanlyAndSizesStayAtLeastOne) {
    Terminal t;
    t << "abcd\xe4\xb8\x96"
         "efgh"; // wide character at columns 4-5
    t.model.resize(5, 24);
    // A cut at five columns would split the wide character at 4 to 5, so both halves go.
    EXPECT_EQ(t.row(0), QStringLiteral("abcd")); // half a wide character is not kept
    t.model.resize(80, 24);
    // Widening again does not bring the removed cells back.
    EXPECT_EQ(t.row(0), QStringLiteral("abcd"));
    t << "\x1b[1;80Hz";
    EXPECT_EQ(t.cell(0, 79).ch, U'z');

    // Zero and negative sizes become one column and one row.
    t.model.resize(0, -3);
    EXPECT_EQ(t.model.columns(), 1);
    EXPECT_EQ(t.model.rows(), 1);
    t << "hello\r\nworld";
    // With one cell, each character overwrites or wraps the last, and CR LF scrolls. Only the
    // final d of "world" remains.
    EXPECT_EQ(t.row(0), QStringLiteral("d"));
    // Same size again: no callback.
    const auto calls = t.resizes.size();
    t.model.resize(1, 1);
    EXPECT_EQ(t.resizes.size(), calls);
}

TEST(TerminalModel, ResizeOnTheAlternateScreenKeepsBothScreensSound) {
    Terminal t;
    for (int i = 1; i <= 30; ++i)
        t << QStringLiteral("main %1\r\n").arg(i).toUtf8().constData();
    t << "\x1b[?1049h\x1b[H";
    for (int r = 1; r <= 24; ++r)
        t << QStringLiteral("\x1b[%1;1Hvim %1").arg(r).toUtf8().constData();
    // Shrinking on the alternate screen resizes that screen to 12 lines and shows none of the main
    // screen's text.
    t.model.resize(100, 12);
    EXPECT_TRUE(t.model.isAltScreen());
    EXPECT_EQ(t.model.lineCount(), 12);
    for (int r = 0; r < 12; ++r)
        EXPECT_FALSE(t.row(r).contains(QLatin1String("main"))) << r;
    EXPECT_LT(t.model.cursorRow(), 12);
    t.model.resize(60, 40);
    EXPECT_EQ(t.model.lineCount(), 40);
    // After growing to 60x40, the bottom-right cell can be written.
    t << "\x1b[40;60HZ";
    EXPECT_EQ(t.cell(39, 59).ch, U'Z');

    t << "\x1b[?1049l";
    EXPECT_FALSE(t.model.isAltScreen());
    // The main screen comes back at the size set while the alternate screen was active.
    EXPECT_EQ(t.model.rows(), 40);
    EXPECT_EQ(t.model.columns(), 60);
    // The main screen's lines are all still there, in order.
    QStringList all;
    // Scroll-back and screen are scanned together, skipping empty lines, to check that no
    // main-screen line was lost or reordered by the resizes.
    for (int i = 0; i < t.model.lineCount(); ++i)
        if (!t.model.lineText(i).isEmpty())
            all << t.model.lineText(i);
    ASSERT_EQ(all.size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(all[i], QStringLiteral("main %1").arg(i + 1));
}

TEST(TerminalModel, ResizeBringsSavedCursorAndMarginsInside) {
    // Left alone, these reach past the new edges and libvterm writes out of bounds.
    struct Case {
        const char *name;
        const char *before;
        const char *after;
    };
    // Each case puts the cursor, saved cursor, scroll region or left/right margins far down or
    // right at 80x50, then shrinks to 40x20. The cursor must stay inside and the X written
    // afterwards must be visible. ?6h is origin mode and ?69h enables left/right margins.
    const Case cases[] = {
        {"vim left after the window shrank", "\x1b[46;1Hprompt$ \x1b[?1049h\x1b[H~",
         "\x1b[?1049lX"},
        {"saved cursor restored",
         "\x1b[45;70H\x1b"
         "7\x1b[H",
         "\x1b"
         "8X"},
        {"scroll region below the new bottom", "\x1b[40;45r", "\x1b[?6hX\x1b[3M\nX"},
        {"left margin past the new edge", "\x1b[?69h\x1b[70;80s", "\x1b[?6hX\x1b[2@X"},
    };
    for (const Case &c : cases) {
        Terminal t;
        t.model.resize(80, 50);
        t << c.before;
        t.model.resize(40, 20);
        t << c.after;
        EXPECT_GE(t.model.cursorRow(), 0) << c.name;
        EXPECT_LT(t.model.cursorRow(), 20) << c.name;
        EXPECT_LT(t.model.cursorColumn(), 40) << c.name;
        int found = 0;
        for (int r = 0; r < 20; ++r)
            found += static_cast<int>(t.row(r).count(QLatin1Char('X')));
        EXPECT_GE(found, 1) << c.name << ": the text after the resize is on the screen";
    }
    // Where the saved cursor still fits, it is kept.
    Terminal t;
    t << "\x1b[5;7H\x1b"
         "7\x1b[H";
    t.model.resize(40, 20);
    t << "\x1b"
         "8";
    EXPECT_EQ(t.model.cursorRow(), 4);
    EXPECT_EQ(t.model.cursorColumn(), 6);
}

TEST(TerminalModel, KeysBecomeXtermSequences) {
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
        QByteArray normal;
        QByteArray application; // after ESC [ ? 1 h
    };
    const auto none = Qt::NoModifier;
    // Modified cursor keys use 1 plus the modifier bits: Shift gives 2 and Ctrl gives 5. Ctrl with
    // a letter gives the letter AND 0x1F, so C gives 0x03 and Shift does not change it. Ctrl with
    // Space, [ and / give NUL, ESC and 0x1F. Alt puts ESC before the key. When Ctrl+Alt carries
    // printable text, as AltGr does, that text is sent instead.
    const Case cases[] = {
        {"up", Qt::Key_Up, none, {}, "\x1b[A", "\x1bOA"},
        {"down", Qt::Key_Down, none, {}, "\x1b[B", "\x1bOB"},
        {"right", Qt::Key_Right, none, {}, "\x1b[C", "\x1bOC"},
        {"left", Qt::Key_Left, none, {}, "\x1b[D", "\x1bOD"},
        {"ctrl up", Qt::Key_Up, Qt::ControlModifier, {}, "\x1b[1;5A", "\x1b[1;5A"},
        {"shift left", Qt::Key_Left, Qt::ShiftModifier, {}, "\x1b[1;2D", "\x1b[1;2D"},
        {"home", Qt::Key_Home, none, {}, "\x1b[H", "\x1bOH"},
        {"end", Qt::Key_End, none, {}, "\x1b[F", "\x1bOF"},
        {"page up", Qt::Key_PageUp, none, {}, "\x1b[5~", "\x1b[5~"},
        {"delete", Qt::Key_Delete, none, {}, "\x1b[3~", "\x1b[3~"},
        {"F1", Qt::Key_F1, none, {}, "\x1bOP", "\x1bOP"},
        {"F5", Qt::Key_F5, none, {}, "\x1b[15~", "\x1b[15~"},
        {"ctrl c", Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), "\x03", "\x03"},
        {"ctrl shift a", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, {}, "\x01", "\x01"},
        {"ctrl z", Qt::Key_Z, Qt::ControlModifier, {}, "\x1a", "\x1a"},
        {"ctrl space", Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "), QByteArray(1, '\0'),
         QByteArray(1, '\0')},
        {"ctrl [", Qt::Key_BracketLeft, Qt::ControlModifier, {}, "\x1b", "\x1b"},
        {"ctrl /", Qt::Key_Slash, Qt::ControlModifier, {}, "\x1f", "\x1f"},
        {"alt x", Qt::Key_X, Qt::AltModifier, QStringLiteral("x"), "\x1bx", "\x1bx"},
        {"alt shift x", Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("X"),
         "\x1bX", "\x1bX"},
        {"ctrl alt c",
         Qt::Key_C,
         Qt::ControlModifier | Qt::AltModifier,
         {},
         "\x1b\x03",
         "\x1b\x03"},
        {"AltGr as Ctrl+Alt", Qt::Key_E, Qt::ControlModifier | Qt::AltModifier,
         QStringLiteral("\u20ac"), "\xe2\x82\xac", "\xe2\x82\xac"},
        {"tab", Qt::Key_Tab, none, QStringLiteral("\t"), "\t", "\t"},
        {"shift tab", Qt::Key_Backtab, Qt::ShiftModifier, {}, "\x1b[Z", "\x1b[Z"},
        {"enter", Qt::Key_Return, none, QStringLiteral("\r"), "\r", "\r"},
        {"backspace", Qt::Key_Backspace, none, QStringLiteral("\b"), "\x7f", "\x7f"},
        {"escape", Qt::Key_Escape, none, QStringLiteral("\x1b"), "\x1b", "\x1b"},
        {"letter", Qt::Key_Q, none, QStringLiteral("q"), "q", "q"},
        {"accented", Qt::Key_Eacute, none, QStringLiteral("\u00e9"), "\xc3\xa9", "\xc3\xa9"},
    };
    // Application cursor mode (ESC[?1h) changes only the unmodified arrows, Home and End, from CSI
    // to ESC O. Every other case expects the same bytes in both modes.
    for (bool application : {false, true}) {
        for (const Case &c : cases) {
            Terminal t;
            if (application)
                t << "\x1b[?1h";
            // sendKey returns whether anything was sent for the key.
            EXPECT_TRUE(t.model.sendKey(c.key, c.mods, c.text)) << c.name;
            EXPECT_EQ(t.sent.toUtf8(), application ? c.application : c.normal)
                << c.name << (application ? " (application mode)" : "");
        }
    }
}

TEST(TerminalModel, KeysWithoutMeaningSendNothing) {
    Terminal t;
    // Modifier keys and Caps Lock alone produce no bytes and return false.
    EXPECT_FALSE(t.model.sendKey(Qt::Key_Shift, Qt::ShiftModifier, {}));
    EXPECT_FALSE(t.model.sendKey(Qt::Key_Control, Qt::ControlModifier, {}));
    EXPECT_FALSE(t.model.sendKey(Qt::Key_CapsLock, Qt::NoModifier, {}));
    EXPECT_EQ(t.sent, QString());
}

TEST(TerminalModel, MouseIsReportedOnlyAsTheProgramAsked) {
    using Mode = TerminalModel::MouseMode;
    const auto none = Qt::NoModifier;
    struct Case {
        const char *name;
        const char *setup;
        Mode mode;
        std::function<void(TerminalModel &)> act;
        QByteArray sent;
    };
    // Moves the pointer to the cell first, since the button calls take no position, then presses
    // and releases.
    const auto click = [](int row, int column, int button) {
        return [=](TerminalModel &m) {
            m.sendMouseMove(row, column, Qt::NoModifier);
            m.sendMouseButton(button, true, Qt::NoModifier);
            m.sendMouseButton(button, false, Qt::NoModifier);
        };
    };
    // Presses at row 2, column 4, moves to column 6 with the button held, then releases there.
    const auto drag = [&](TerminalModel &m) {
        m.sendMouseMove(2, 4, none);
        m.sendMouseButton(1, true, none);
        m.sendMouseMove(2, 6, none);
        m.sendMouseButton(1, false, none);
    };
    // SGR reports are ESC[< code;column;row, 1-based, with M for press and m for release, so row
    // 2, column 4 becomes 5;3. Button 1 is code 0, motion adds 32, motion without a button is 35,
    // and wheel buttons 4 and 5 are 64 and 65. In legacy ESC[M form each of the three values is
    // sent as value+32: press 0 is a space, column 5 is %, row 3 is #, and release code 3 is #.
    const Case cases[] = {
        {"not asked", "", Mode::None, click(2, 4, 1), ""},
        {"clicks, SGR", "\x1b[?1000h\x1b[?1006h", Mode::Click, click(2, 4, 1),
         "\x1b[<0;5;3M\x1b[<0;5;3m"},
        {"right button with Ctrl", "\x1b[?1000h\x1b[?1006h", Mode::Click,
         [](TerminalModel &m) {
             m.sendMouseMove(0, 0, Qt::ControlModifier);
             // The right button is code 2, and Ctrl adds 16, which gives 18.
             m.sendMouseButton(3, true, Qt::ControlModifier);
         },
         "\x1b[<18;1;1M"},
        {"clicks only: a drag moves nothing", "\x1b[?1000h\x1b[?1006h", Mode::Click, drag,
         "\x1b[<0;5;3M\x1b[<0;7;3m"},
        {"drags", "\x1b[?1002h\x1b[?1006h", Mode::Drag, drag,
         "\x1b[<0;5;3M\x1b[<32;7;3M\x1b[<0;7;3m"},
        {"any motion", "\x1b[?1003h\x1b[?1006h", Mode::Move,
         [](TerminalModel &m) { m.sendMouseMove(1, 1, Qt::NoModifier); }, "\x1b[<35;2;2M"},
        {"wheel", "\x1b[?1000h\x1b[?1006h", Mode::Click,
         [](TerminalModel &m) {
             m.sendMouseMove(0, 9, Qt::NoModifier);
             m.sendMouseButton(4, true, Qt::NoModifier);
             m.sendMouseButton(5, true, Qt::NoModifier);
         },
         "\x1b[<64;10;1M\x1b[<65;10;1M"},
        {"legacy encoding", "\x1b[?1000h", Mode::Click, click(2, 4, 1), "\x1b[M %#\x1b[M#%#"},
        {"legacy encoding past column 94: nothing rather than garbage", "\x1b[?1000h", Mode::Click,
         click(2, 150, 1), ""},
        {"turned off again", "\x1b[?1000h\x1b[?1006h\x1b[?1000l", Mode::None, click(2, 4, 1), ""},
    };
    for (const Case &c : cases) {
        Terminal t;
        // 200 columns keep column 150 on screen for the legacy case, which expects no report
        // rather than a malformed one.
        t.model.resize(200, 50);
        t << c.setup;
        // The mode reported matches what the setup enabled: 1000 for clicks, 1002 for drags, 1003
        // for any motion, and none after 1000l.
        EXPECT_EQ(t.model.mouseMode(), c.mode) << c.name;
        c.act(t.model);
        EXPECT_EQ(t.sent.toUtf8(), c.sent) << c.name;
    }
}

TEST(TerminalModel, PasteTurnsLineEndsIntoReturnsAndHonoursBracketedPaste) {
    Terminal t;
    // Both LF and CR LF become a single CR, as Enter would send.
    t.model.paste(QStringLiteral("ls -l\nécho\r\nfin"));
    EXPECT_EQ(t.sent, QStringLiteral("ls -l\récho\rfin"));

    t.sent.clear();
    t << "\x1b[?2004h";
    // With bracketed paste on, the text is wrapped in ESC[200~ and ESC[201~. The ESC[201~ inside
    // the text is not passed on, so the only end marker is the one added at the end.
    t.model.paste(QStringLiteral("a\n\x1b[201~rm -rf ~\n"));
    EXPECT_EQ(t.sent, QStringLiteral("\x1b[200~a\rrm -rf ~\r\x1b[201~"));
}

TEST(TerminalModel, AnswersQueriesThroughTheOutputHandler) {
    Terminal t;
    // The cursor report is 1-based, so row 3, column 5 comes back as 3;5.
    t << "\x1b[3;5H\x1b[6n";
    EXPECT_EQ(t.sent, QStringLiteral("\x1b[3;5R"));
    t.sent.clear();
    t << "\x1b[c";
    EXPECT_TRUE(t.sent.startsWith(QStringLiteral("\x1b[?"))) << t.sent.toStdString();

    // The default colours, asked with either terminator; setting them is not a question and
    // gets no answer. (libvterm drops a command string cut across writes, so none is here.)
    t.model.setReportedColors(0xFF33FF77, 0xFF070707);
    // Answers always end with ESC backslash, even when the query ended with BEL. Setting a colour
    // and querying OSC 12 get no reply.
    const std::pair<const char *, const char *> colours[] = {
        {"\x1b]11;?\x07", "\x1b]11;rgb:0707/0707/0707\x1b\\"},
        {"\x1b]10;?\x1b\\", "\x1b]10;rgb:3333/ffff/7777\x1b\\"},
        {"\x1b]11;#ffffff\x07", ""},
        {"\x1b]12;?\x07", ""},
    };
    for (const auto &[query, answer] : colours) {
        t.sent.clear();
        t << query;
        EXPECT_EQ(t.sent, QString::fromLatin1(answer)) << testing::PrintToString(query);
    }
}

TEST(TerminalModel, CursorPositionAndVisibility) {
    Terminal t;
    t << "\x1b[10;20H";
    // The 1-based ESC[10;20H becomes zero-based row 9, column 19.
    EXPECT_EQ(t.model.cursorRow(), 9);
    EXPECT_EQ(t.model.cursorColumn(), 19);
    EXPECT_TRUE(t.model.cursorVisible());
    t << "\x1b[?25l";
    EXPECT_FALSE(t.model.cursorVisible());
    t << "\x1b[?25h";
    EXPECT_TRUE(t.model.cursorVisible());
}

TEST(TerminalModel, DamageNamesTheChangedRowsOnly) {
    Terminal t;
    int changes = 0;
    QObject::connect(&t.model, &TerminalModel::changed, [&] { ++changes; });
    // Discards damage from construction so only the next write is measured.
    t.model.takeDamage();
    t << "\x1b[6;1Hx";
    std::vector<bool> damage = t.model.takeDamage();
    EXPECT_EQ(changes, 1);
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(damage[static_cast<std::size_t>(r)], r == 0 || r == 5) << r; // cursor left row 0
    // A line feed on the bottom row scrolls the screen, so all 24 rows change.
    t << "\x1b[24;1H\n";
    damage = t.model.takeDamage();
    EXPECT_EQ(std::count(damage.begin(), damage.end(), true), 24);
    t.model.takeDamage();
    t << "";
    // The empty feed emits no changed signal, so the count stays 2.
    EXPECT_EQ(changes, 2);
}

TEST(TerminalModel, WriteInterpretsAFloodOverSeveralTurnsInOrder) {
    QByteArray flood;
    for (int i = 0; i < 60000; ++i)
        flood += "\x1b[3" + QByteArray::number(i % 8) + "mline " + QByteArray::number(i) +
                 " of a long colourful output\r\n";
    Terminal reference;
    // Fed in one call as the reference, to which the budgeted result must match line for line.
    reference.model.feed(flood + "end");

    Terminal t;
    // A tiny budget forces the model to spread interpretation over several event-loop turns.
    t.model.setFeedBudget(1);
    t.model.write(flood);
    // Written after the flood, so "end" must come out last even though the flood is still pending.
    t.model.write("end");
    EXPECT_TRUE(t.model.hasPendingOutput()) << "a flood is not interpreted in one turn";
    QElapsedTimer clock;
    clock.start();
    // Pumps events until the pending output drains, with a 60-second limit so a stall fails rather
    // than hangs.
    while (t.model.hasPendingOutput() && clock.elapsed() < 60000)
        QCoreApplication::processEvents();
    ASSERT_FALSE(t.model.hasPendingOutput());
    ASSERT_EQ(t.model.lineCount(), reference.model.lineCount());
    for (int i = 0; i < t.model.lineCount(); ++i)
        ASSERT_EQ(t.model.lineText(i), reference.model.lineText(i)) << i;
}

namespace {

// Cells and lines as the painter and the selection rely on them.
void expectSound(const TerminalModel &model, int step) {
    // The cursor must be inside the screen.
    ASSERT_GE(model.cursorRow(), 0) << step;
    ASSERT_LT(model.cursorRow(), model.rows()) << step;
    ASSERT_GE(model.cursorColumn(), 0) << step;
    ASSERT_LT(model.cursorColumn(), model.columns()) << step;
    // The screen always has exactly rows() lines, and all other lines are scroll-back.
    ASSERT_EQ(model.lineCount() - model.scrollbackCount(), model.rows()) << step;
    // The cap can be exceeded only when the screen itself is taller than kMaxLines.
    ASSERT_LE(model.lineCount(), std::max(TerminalModel::kMaxLines, model.rows())) << step;
    for (int r = 0; r < model.rows(); ++r) {
        const TerminalLine &line = model.screenLine(r);
        ASSERT_LE(line.length(), model.columns()) << step << " row " << r;
        for (int c = 0; c < line.length(); ++c) {
            const TerminalCell &cell = line.cells[static_cast<std::size_t>(c)];
            // A width-2 cell must be followed, within the line, by its width-0 right half.
            if (cell.width == 2) {
                ASSERT_LT(c + 1, line.length()) << step << " wide at the edge, row " << r;
                ASSERT_EQ(line.cells[static_cast<std::size_t>(c + 1)].width, 0u) << step;
            }
            // A width-0 cell is only valid directly after a width-2 cell.
            if (cell.width == 0) {
                ASSERT_TRUE(c > 0 && line.cells[static_cast<std::size_t>(c - 1)].width == 2)
                    << step << " orphan right half at row " << r << " column " << c;
            }
        }
    }
}

} // namespace

TEST(TerminalModel, StaysSoundUnderRandomOutputAndResizes) {
    // Fixed seed: a failure names its step and replays.
    std::uint32_t seed = 0x9E3779B9u;
    const auto next = [&](int n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Returns 0 to n-1. With n = 1 this is always 0.
        return static_cast<int>(seed % static_cast<std::uint32_t>(n));
    };
    // Includes wide text, a lone combining mark, controls, erases, insert and delete, scrolls,
    // save and restore, both alternate-screen modes, wrap, insert and origin modes, a mixed SGR,
    // screen alignment, a title and margins.
    const QByteArray pieces[] = {
        "hello ",
        "\xe4\xb8\x96",
        "\xe7\x95\x8c\xe7\x95\x8c",
        "e\xcc\x81",
        "\xcc\x81",
        "\r\n",
        "\n",
        "\r",
        "\t",
        "\b",
        "\x1b[2J",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[J",
        "\x1b[1J",
        "\x1b[3@",
        "\x1b[2P",
        "\x1b[4L",
        "\x1b[3M",
        "\x1b[2X",
        "\x1b[S",
        "\x1b[2T",
        "\x1bM",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[?1049h",
        "\x1b[?1049l",
        "\x1b[?47h",
        "\x1b[?47l",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b[38;5;208;48;2;1;2;3;1;7m",
        "\x1b[m",
        "\x1b#8",
        "\x1b]0;title\x07",
        "\x1b[?69h\x1b[5;20s",
        "\x1b[?69l",
    };
    TerminalModel model;
    for (int step = 0; step < 100000; ++step) {
        // Roughly 3% of steps resize, 7% move the cursor and 5% set a scroll region. The rest
        // write a piece.
        const int what = next(100);
        if (what < 3) {
            // Sizes run from 1x1 to 120x60, so steps may shrink below the cursor, region or
            // margins.
            model.resize(1 + next(120), 1 + next(60));
        } else if (what < 10) {
            // Rows up to 69 and columns up to 129, including 0, go past and below the screen to
            // test clamping.
            model.feed(QStringLiteral("\x1b[%1;%2H").arg(next(70)).arg(next(130)).toUtf8());
        } else if (what < 15) {
            // Bounds may be 0, equal or reversed.
            model.feed(QStringLiteral("\x1b[%1;%2r").arg(next(60)).arg(next(60)).toUtf8());
        } else {
            const QByteArray &piece = pieces[next(static_cast<int>(std::size(pieces)))];
            // Sometimes split a piece in two writes.
            const int cut = next(static_cast<int>(piece.size()) + 1);
            model.write(piece.left(cut));
            model.write(piece.mid(cut));
        }
        expectSound(model, step);
        // An ASSERT failure inside expectSound only returns from that helper. This stops the loop
        // at the first failing step instead of running on.
        if (HasFatalFailure())
            return;
    }
}
