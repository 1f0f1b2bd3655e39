/*
 * Tests the settings repository and its two notifiers over a settings box in a temporary
 * directory. It covers defaults from an empty box, how stored values are read (font clamped, other
 * values as stored, wrong kinds rejected), and what the setters publish and append. Byte counts
 * from encodeBoxFrame compared with writePosition show how many frames each change appends.
 */
#include "core/storage/box_codec.h"
#include "core/storage/box_store.h"
#include "features/settings/data/settings_providers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::settings;
using storage::BoxValue;
using test::run;

namespace {
class SettingsTest : public test::TempDirTest {
protected:
    // initSettingsBox opens the settings box in the store and builds the repository. The test then
    // takes the already opened box to write raw values into it.
    void SetUp() override {
        m_store.initialise(path());
        m_repo = run(initSettingsBox(m_store));
        m_box = m_store.openedBox(QStringLiteral("settings"));
    }
    storage::BoxStore m_store;
    std::shared_ptr<SettingsRepository> m_repo;
    storage::Box *m_box = nullptr;
};
} // namespace

TEST_F(SettingsTest, EmptyBoxGivesDefaults) {
    // TerminalPrefs holds, in order, green intensity 0.7, font size 14, JetBrains Mono and density
    // 1.0 when nothing is stored.
    EXPECT_EQ(m_repo->readTerminalPrefs(),
              (TerminalPrefs{0.7, 14.0, TerminalFont::jetBrainsMono, 1.0}));
    EXPECT_FALSE(m_repo->readLockOnBackground());
}

TEST_F(SettingsTest, StoredValuesAreReadAsStoredWithTheFontClamped) {
    struct Case {
        std::int64_t font;
        TerminalFont expected;
    } cases[] = {
        {5, TerminalFont::jetBrainsMono}, {-3, TerminalFont::inter}, {0, TerminalFont::inter}};
    run(m_box->put(QStringLiteral("fontSize"), 40.0)); // not clamped on reading
    // The stored font number is clamped into the enum's range, so 5 reads as jetBrainsMono and -3
    // and 0 read as inter. A fontSize of 40 comes back as 40 even though the setter would lower
    // it.
    for (const Case &c : cases) {
        run(m_box->put(QStringLiteral("font"), c.font));
        EXPECT_EQ(m_repo->readTerminalPrefs().font, c.expected) << c.font;
    }
    EXPECT_EQ(m_repo->readTerminalPrefs().fontSize, 40.0);
}

TEST_F(SettingsTest, ValueOfTheWrongKindFailsTheRead) {
    // An integer 14 where a double is expected fails rather than converting, and an integer 1
    // fails for the boolean in the same way.
    run(m_box->put(QStringLiteral("fontSize"), 14));
    EXPECT_THROW(m_repo->readTerminalPrefs(), SettingsTypeError);
    run(m_box->put(QStringLiteral("lockOnBackground"), 1));
    EXPECT_THROW(m_repo->readLockOnBackground(), SettingsTypeError);
}

TEST_F(SettingsTest, SettersClampPublishFirstAndWriteAllFourKeys) {
    TerminalPrefsNotifier notifier(m_repo);
    int published = 0;
    QObject::connect(&notifier, &TerminalPrefsNotifier::stateChanged, [&] { ++published; });
    // The stored values show the clamping: font size 30 is lowered to 22, density 0.5 is raised to
    // 1.0 and green intensity 1.5 is lowered to 1.0. inter is stored as 0, and setting the same
    // font twice is still counted.
    struct Case {
        std::function<QCoro::Task<void>()> set;
        const char *key;
        BoxValue stored;
    } cases[] = {
        {[&] { return notifier.setFontSize(30); }, "fontSize", BoxValue(22.0)},
        {[&] { return notifier.setDensity(0.5); }, "density", BoxValue(1.0)},
        {[&] { return notifier.setGreenIntensity(1.5); }, "greenIntensity", BoxValue(1.0)},
        {[&] { return notifier.setFont(TerminalFont::inter); }, "font", BoxValue(0)},
        {[&] { return notifier.setFont(TerminalFont::inter); }, "font", BoxValue(0)},
    };
    for (const Case &c : cases) {
        auto task = c.set();
        // &c - cases is the case's index, so published grows by one per setter. The count is taken
        // before the task runs, so the new state is published before the save.
        EXPECT_EQ(published, int(&c - cases) + 1) << c.key; // state replaced before the save
        run(std::move(task));
        EXPECT_EQ(m_box->get(QString::fromLatin1(c.key)), c.stored) << c.key;
    }
    // Each save writes all four keys, so any single setter leaves exactly four in the box.
    EXPECT_EQ(m_box->size(), 4u);
    EXPECT_EQ(notifier.state(), (TerminalPrefs{1.0, 22.0, TerminalFont::inter, 1.0}));
    EXPECT_EQ(m_repo->readTerminalPrefs(), notifier.state());
}

TEST_F(SettingsTest, SameFontAgainStillAppendsFourFrames) {
    TerminalPrefsNotifier notifier(m_repo);
    run(notifier.setFont(TerminalFont::jetBrainsMono));
    // The box starts empty, so the write position after the first save is the total size of the
    // frames appended.
    const qint64 first = m_box->writePosition();
    // There is one frame per key with the default values, and jetBrainsMono is stored as 1.
    const qint64 fourFrames =
        storage::encodeBoxFrame(QStringLiteral("greenIntensity"), BoxValue(0.7)).size() +
        storage::encodeBoxFrame(QStringLiteral("fontSize"), BoxValue(14.0)).size() +
        storage::encodeBoxFrame(QStringLiteral("font"), BoxValue(1)).size() +
        storage::encodeBoxFrame(QStringLiteral("density"), BoxValue(1.0)).size();
    EXPECT_EQ(first, fourFrames);
    run(notifier.setFont(TerminalFont::jetBrainsMono));
    // The same value is not skipped: a second set of four equal frames doubles the position.
    EXPECT_EQ(m_box->writePosition(), 2 * first);
}

TEST_F(SettingsTest, ToggleTwiceRestoresTheFlagAndAppendsTwoFrames) {
    LockOnBackgroundNotifier notifier(m_repo);
    run(notifier.toggle());
    EXPECT_TRUE(notifier.state());
    EXPECT_TRUE(m_repo->readLockOnBackground());
    run(notifier.toggle());
    EXPECT_FALSE(notifier.state());
    EXPECT_EQ(m_box->get(QStringLiteral("lockOnBackground")), BoxValue(false));
    // Each toggle appends one frame. The expected size assumes true and false encode to the same
    // length, giving twice one frame.
    EXPECT_EQ(
        m_box->writePosition(),
        2 * storage::encodeBoxFrame(QStringLiteral("lockOnBackground"), BoxValue(true)).size());
}
