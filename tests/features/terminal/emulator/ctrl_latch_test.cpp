/*
 * Drives CtrlLatch with taps of the Ctrl chip, typed keys and other chips. It checks the bytes
 * reaching the session, whether the latch is still on afterwards and which keys it left to the
 * view. The latch hands latched text to the ctrl sink and chip keys to the key sink, and the test
 * sinks turn both into bytes through TerminalKeys. A second test checks that the latch starts off
 * and signals only real changes.
 */
#include "features/terminal/presentation/ctrl_latch.h"

#include <QHash>

#include <gtest/gtest.h>

#include <variant>

using namespace tessivar::terminal;

namespace {

// TapCtrl flips the latch. Type is a key press with its text, which is empty for keys that produce
// none. Chip is another on-screen key, sent by its TermKey.
struct TapCtrl {};
struct Type {
    QString text;
    Qt::Key key = Qt::Key_unknown;
};
struct Chip {
    TermKey key;
};
using Step = std::variant<TapCtrl, Type, Chip>;

// What reaches the shell through the session (sendCtrl's rule for latched text, sendKey's
// bytes for chips) and the keys the latch left to the view.
struct Session {
    QByteArray written;
    QStringList usual;
};

} // namespace

TEST(CtrlLatch, EdgeCases) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
        QByteArray written;
        bool latchedAfter;
        QStringList passedThrough = {};
    };
    // The latch releases after one typed character, while chips and keys with no text (arrows,
    // modifiers, F5) leave it on. Text without a control form, such as a digit or é, goes out as
    // its UTF-8 bytes.
    const Case cases[] = {
        {"c sends 0x03 and releases", {TapCtrl{}, Type{"c", Qt::Key_C}}, "\x03", false},
        {"upper-case C too", {TapCtrl{}, Type{"C", Qt::Key_C}}, "\x03", false},
        {"question mark sends 0x7F", {TapCtrl{}, Type{"?", Qt::Key_Question}}, "\x7f", false},
        {"then [ sends 0x1B",
         {TapCtrl{}, Type{"?", Qt::Key_Question}, TapCtrl{}, Type{"[", Qt::Key_BracketLeft}},
         "\x7f\x1b",
         false},
        {"space sends 0x00", {TapCtrl{}, Type{" ", Qt::Key_Space}}, QByteArray(1, '\0'), false},
        {"@ sends 0x00", {TapCtrl{}, Type{"@", Qt::Key_At}}, QByteArray(1, '\0'), false},
        {"digit goes as itself", {TapCtrl{}, Type{"1", Qt::Key_1}}, "1", false},
        {"é goes as UTF-8", {TapCtrl{}, Type{"\u00e9", Qt::Key_Eacute}}, "\xc3\xa9", false},
        {"Ctrl twice: off, nothing sent", {TapCtrl{}, TapCtrl{}}, "", false},
        {"chip Esc sends 0x1B and keeps Ctrl", {TapCtrl{}, Chip{TermKey::escape}}, "\x1b", true},
        {"chips keep Ctrl for the next letter",
         {TapCtrl{}, Chip{TermKey::arrowUp}, Chip{TermKey::pipe}, Type{"d", Qt::Key_D}},
         "\x1b[A|\x04",
         false},
        {"arrow key passes and keeps Ctrl",
         {TapCtrl{}, Type{"", Qt::Key_Left}, Type{"z", Qt::Key_Z}},
         "\x1a",
         false,
         {"Left"}},
        {"modifier alone and F5 pass and keep Ctrl",
         {TapCtrl{}, Type{"", Qt::Key_Shift}, Type{"", Qt::Key_F5}},
         "",
         true,
         {"Shift", "F5"}},
        {"without the latch, letters go the usual way", {Type{"c", Qt::Key_C}}, "", false, {"c"}},
    };
    for (const Case &c : cases) {
        CtrlLatch latch;
        Session session;
        latch.setCtrlSink([&](const QString &text) {
            // ctrl() gives the control character for text that has one; otherwise the text itself
            // is sent.
            session.written += TerminalKeys::ctrl(text).value_or(text).toUtf8();
        });
        latch.setKeySink(
            [&](TermKey key) { session.written += TerminalKeys::sequence(key).toUtf8(); });
        for (const Step &step : c.steps) {
            if (std::holds_alternative<TapCtrl>(step)) {
                latch.setActive(!latch.isActive());
            } else if (const auto *chip = std::get_if<Chip>(&step)) {
                latch.sendKey(static_cast<int>(chip->key));
            } else {
                const Type &t = std::get<Type>(step);
                // A false return means the latch left the key to the view, and the key is recorded
                // by its text or, when it has none, by its name.
                if (!latch.handleKey(t.key, Qt::NoModifier, t.text)) {
                    // Names exist only for the three textless keys the cases use.
                    static const QHash<int, QString> names = {
                        {Qt::Key_Left, "Left"}, {Qt::Key_Shift, "Shift"}, {Qt::Key_F5, "F5"}};
                    session.usual << (t.text.isEmpty() ? names.value(t.key) : t.text);
                }
            }
        }
        EXPECT_EQ(session.written, c.written) << c.name;
        EXPECT_EQ(latch.isActive(), c.latchedAfter) << c.name;
        EXPECT_EQ(session.usual, c.passedThrough) << c.name;
    }
}

TEST(CtrlLatch, StartsOffAndAnnouncesChanges) {
    CtrlLatch latch;
    EXPECT_FALSE(latch.isActive());
    std::vector<bool> seen;
    QObject::connect(&latch, &CtrlLatch::activeChanged, [&](bool on) { seen.push_back(on); });
    latch.setActive(true);
    // The second setActive(true) emits nothing, and the release by handleKey emits false, so
    // exactly true then false is seen.
    latch.setActive(true);
    latch.handleKey(Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    latch.sendKey(static_cast<int>(TermKey::ctrl)); // the Ctrl chip as a key does nothing
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}
