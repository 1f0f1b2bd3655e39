/*
 * Checks that a selection, held as absolute line and column points, turns into text across wrapped
 * lines and wide characters, picks single words or the whole buffer, and keeps following its line
 * as output pushes it into scrollback until that line is dropped.
 */
#include "features/terminal/emulator/terminal_model.h"
#include "features/terminal/emulator/terminal_selection.h"

#include <gtest/gtest.h>

using namespace tessivar::terminal;

namespace {

// Turns a visible row into the absolute line a selection stores: lines already dropped, plus the
// scrollback, plus the row, so at(model, 0, c) is the top line of the screen whatever has scrolled
// away.
TerminalPoint at(const TerminalModel &model, int row, int column) {
    return {model.buffer().dropped() + model.scrollbackCount() + row, column};
}

} // namespace

TEST(TerminalSelection, CopiesCharactersAcrossLinesJoiningWrappedOnes) {
    TerminalModel model;
    model.resize(10, 5);
    // At 10 columns, "hello world" puts "hello worl" on row 0 and "d" on row 1, "second line"
    // takes rows 2 and 3, and the wide characters start row 4.
    model.feed("hello world\r\n"               // wraps after "hello worl"
               "second line\r\n"               // wraps too
               "\xe4\xb8\x96\xe7\x95\x8c ok"); // two wide characters
    TerminalSelection selection;
    EXPECT_EQ(selection.text(model), QString());

    // From "world" (row 0, col 6) to "sec" (row 2, col 2), dragged backwards.
    selection.select(at(model, 2, 2), at(model, 0, 6));
    // The points are put in order first; rows 0 and 1 join with no newline because row 0 wrapped,
    // row 1 ended with CRLF so a newline follows, and the end column 2 is included.
    EXPECT_EQ(selection.text(model), QStringLiteral("world\nsec"));

    selection.select(at(model, 4, 0), at(model, 4, 3)); // the wide ones and the blank
    EXPECT_EQ(selection.text(model), QStringLiteral("\u4E16\u754C"));

    // The range is half-open: column 3 is the last one selected, so to is 4, and a row outside the
    // selection gives the empty range (0, 0).
    const auto [from, to] = selection.columnsOn(at(model, 4, 0).line, 10);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 4);
    EXPECT_EQ(selection.columnsOn(at(model, 3, 0).line, 10), std::make_pair(0, 0));

    selection.clear();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(selection.text(model), QString());
}

TEST(TerminalSelection, WordAndAll) {
    TerminalModel model;
    model.feed("ls -l /usr/local/bin (\"quoted\") x\r\nnext");
    TerminalSelection selection;
    struct Case {
        int column;
        QString word;
    };
    const Case cases[] = {
        {0, "ls"},      {1, "ls"}, {3, "-l"}, {10, "/usr/local/bin"},
        {23, "quoted"}, {21, "("}, {2, ""},   {60, ""},
    };
    for (const Case &c : cases) {
        selection.selectWord(model, at(model, 0, c.column));
        EXPECT_FALSE(selection.isEmpty());
        EXPECT_EQ(selection.text(model), c.word) << c.column;
    }

    selection.selectAll(model);
    const QString all = selection.text(model);
    EXPECT_TRUE(all.startsWith(QStringLiteral("ls -l /usr/local/bin")));
    EXPECT_TRUE(all.endsWith(QStringLiteral("next")) || all.contains(QStringLiteral("\nnext\n")));
    EXPECT_EQ(all.count(QLatin1Char('\n')), model.lineCount() - 1);
}

TEST(TerminalSelection, SurvivesLinesLeavingTheScrollback) {
    TerminalModel model;
    model.resize(20, 5);
    TerminalSelection selection;
    model.feed("keep me\r\n");
    const TerminalPoint start = at(model, 0, 0);
    selection.select(start, {start.line, 6});
    EXPECT_EQ(selection.text(model), QStringLiteral("keep me"));
    QByteArray more;
    for (int i = 0; i < 200; ++i)
        more += "filler\r\n";
    model.feed(more);
    ASSERT_GT(model.scrollbackCount(), 100);
    EXPECT_EQ(selection.text(model), QStringLiteral("keep me")); // followed into scroll-back

    for (int i = 0; i < 30; ++i)
        model.feed(more);
    EXPECT_GT(model.buffer().dropped(), start.line);
    EXPECT_EQ(selection.text(model), QString()); // gone with its line, nothing else picked up
}
