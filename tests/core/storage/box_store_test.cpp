/*
 * Exercises the append-only box store end to end against real files in a temporary directory. Each
 * test opens a box through a BoxStore rooted there, drives puts and removes through run(), and
 * checks the exact bytes of the data file against encodeBoxFrame output or hex literals. A reopen
 * is simulated by dropping the store and building a new one over the same directory, so only what
 * the file holds survives. Recorder subscribes to a box's watch stream, and settle() lets queued
 * events arrive before they are counted. Failures are provoked by damaged files, an injected
 * append error or a lock held by another process.
 */
#include "core/storage/box_codec.h"
#include "core/storage/box_error.h"
#include "core/storage/box_files.h"
#include "core/storage/box_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tessivar::storage;
using tessivar::test::run;
using tessivar::test::settle;

namespace {

// Spaces are removed before fromHex, so expected frames can be written in readable groups.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Every test starts with a fresh store over the test's temporary directory. Boxes are reached only
// through m_store, so replacing the store is how a test reopens its files.
class BoxStoreTest : public tessivar::test::TempDirTest {
protected:
    void SetUp() override { newStore(); }

    // Blocks on the asynchronous openBox task and returns the box, or rethrows the error openBox
    // raised. The default name matches dataFile's default, so the two refer to the same box.
    Box *open(const QString &name = QStringLiteral("settings")) {
        return run(m_store->openBox(name));
    }
    // Tests call m_store.reset() before this whenever the old store must have let go of its box
    // first, as in a reopen.
    void newStore() {
        m_store = std::make_unique<BoxStore>();
        m_store->initialise(path());
    }
    QString dataFile(const QString &name = QStringLiteral("settings")) const {
        return boxDataPath(path(), name);
    }

    std::unique_ptr<BoxStore> m_store;
};

// Collects every event the box delivers for as long as the Recorder lives. The callback captures
// this, so a Recorder must stay where it was built while subscribed.
struct Recorder {
    std::vector<BoxEvent> events;
    tessivar::async::Subscription sub;
    explicit Recorder(Box *box)
        : sub(box->watch([this](const BoxEvent &e) { events.push_back(e); })) {}
};

} // namespace

TEST_F(BoxStoreTest, PutAndDeleteAppendTheExactFrames) {
    Box *box = open();
    // Opening a box creates its lock file next to the data file, and the data file starts empty.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("settings.lock"))));
    EXPECT_EQ(readFile(dataFile()), QByteArray());
    run(box->put(QStringLiteral("font"), 1));
    // The first frame is 23 bytes, which is why the delete frame is read from offset 23 below.
    EXPECT_EQ(readFile(dataFile()), hex("17000000 010466 6f6e74 01 000000000000f03f 389b529f"));
    run(box->remove(QStringLiteral("font")));
    // A remove appends its own frame instead of rewriting the file, and the put it cancels is
    // counted as a deleted entry.
    EXPECT_EQ(readFile(dataFile()).mid(23), hex("0e000000 0104 666f6e74 6efa4f32"));
    EXPECT_FALSE(box->get(QStringLiteral("font")));
    EXPECT_EQ(box->deletedEntryCount(), 1);
}

TEST_F(BoxStoreTest, ValuesSurviveReopenInKeyOrder) {
    // The mixed-case name and the lower-case name reach the same Box object, as the next check
    // shows.
    Box *box = open(QStringLiteral("Servers")); // names are lower-cased
    EXPECT_EQ(box->name(), QStringLiteral("servers"));
    EXPECT_EQ(open(QStringLiteral("servers")), box);
    run(box->put(QStringLiteral("b"), std::int64_t(0xFF22E36B)));
    run(box->put(QStringLiteral("a"), QStringList{QStringLiteral("x")}));
    run(box->put(BoxKey(std::uint32_t(5)), 2.5));
    // Replacing "a" supersedes its first frame, which is the single deleted entry expected after
    // reopening.
    run(box->put(QStringLiteral("a"), QStringLiteral("remplacé")));
    m_store.reset();
    newStore();
    box = open(QStringLiteral("servers"));
    // The integer key 5 comes before the string keys, so in this order integer keys sort first.
    const std::vector<BoxValue> expected = {BoxValue(2.5), BoxValue(QStringLiteral("remplacé")),
                                            BoxValue(std::int64_t(0xFF22E36B))};
    EXPECT_EQ(box->values(), expected);
    // 0xFF22E36B is 4280476523, so the 64-bit integer reads back unchanged and is not
    // sign-extended.
    EXPECT_EQ(box->get(QStringLiteral("b"))->toInt(), 4280476523);
    EXPECT_EQ(box->deletedEntryCount(), 1);
}

TEST_F(BoxStoreTest, DamagedTailIsCutAndLaterPutsAppendFromThere) {
    const QByteArray a = encodeBoxFrame(QStringLiteral("a"), BoxValue(1));
    const QByteArray b = encodeBoxFrame(QStringLiteral("b"), BoxValue(2));
    QByteArray badB = b;
    // Changes one byte inside b so that frame no longer matches its checksum.
    badB[6] = 'X';
    // In both cases everything from the first bad frame on is dropped, including the intact copy
    // of b that follows badB in the second case.
    struct Case {
        const char *name;
        QByteArray content;
    } cases[] = {{"cut mid-frame", a + b.left(9)}, {"bad checksum in the middle", a + badB + b}};
    for (const Case &c : cases) {
        m_store.reset();
        // The store is dropped before the file is replaced, so no box opened in an earlier round
        // still refers to it.
        QFile::remove(dataFile());
        writeFile(dataFile(), c.content);
        newStore();
        testing::internal::CaptureStderr();
        Box *box = open();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Recovering corrupted box.\n") << c.name;
        EXPECT_EQ(box->keys(), std::vector<BoxKey>{QStringLiteral("a")}) << c.name;
        // Recovery truncates the file on disk, not just the view in memory.
        EXPECT_EQ(readFile(dataFile()), a) << c.name;
        // The next put lands right after a, at the cut point and not at the old end of the file.
        run(box->put(QStringLiteral("c"), 3));
        EXPECT_EQ(readFile(dataFile()), a + encodeBoxFrame(QStringLiteral("c"), BoxValue(3)))
            << c.name;
    }
}

TEST_F(BoxStoreTest, EmptyFileOpensSilentlyAndCompactionFileIsSettled) {
    writeFile(dataFile(), {});
    testing::internal::CaptureStderr();
    // A zero-length data file is a valid empty box, so nothing is reported on stderr.
    EXPECT_EQ(open()->size(), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Only a compaction file: it becomes the data file.
    const QByteArray frame = encodeBoxFrame(QStringLiteral("k"), BoxValue(QStringLiteral("v")));
    writeFile(boxCompactionPath(path(), QStringLiteral("known_hosts")), frame);
    testing::internal::CaptureStderr();
    Box *hosts = open(QStringLiteral("known_hosts"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Restoring compacted file.\n");
    EXPECT_EQ(hosts->get(QStringLiteral("k")), BoxValue(QStringLiteral("v")));
    EXPECT_EQ(readFile(dataFile(QStringLiteral("known_hosts"))), frame);
    EXPECT_FALSE(QFileInfo::exists(boxCompactionPath(path(), QStringLiteral("known_hosts"))));

    // Both present: the data file wins and the leftover compaction file goes.
    writeFile(dataFile(QStringLiteral("servers")), frame);
    // The leftover compaction file is not a valid frame, yet open succeeds, because only the data
    // file is read when both exist.
    writeFile(boxCompactionPath(path(), QStringLiteral("servers")), QByteArray("partial"));
    EXPECT_EQ(open(QStringLiteral("servers"))->size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(boxCompactionPath(path(), QStringLiteral("servers"))));
}

TEST_F(BoxStoreTest, UndecodableFrameMakesOpenFailAndReleasesTheBox) {
    QByteArray frame = encodeBoxFrame(QStringLiteral("k"), BoxValue(1));
    // The checksum is recomputed over every byte except the trailing four and written over them,
    // so the frame passes the checksum and fails only in decoding.
    frame[4] = 7; // key type byte; fix the checksum so only the content is wrong
    const std::uint32_t crc = boxCrc32(frame.constData(), std::size_t(frame.size() - 4));
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    writeFile(dataFile(), frame);
    try {
        open();
        FAIL() << "open succeeded";
    } catch (const BoxError &e) {
        EXPECT_STREQ(e.what(), "Unsupported key type. Frame might be corrupted.");
    }
    // Unlike a checksum failure, a decode error leaves the file untouched.
    EXPECT_EQ(readFile(dataFile()), frame); // no repair on a decode error
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("settings.lock"))));
    // A failed open removes the lock file and registers no box under the name.
    EXPECT_EQ(m_store->openedBox(QStringLiteral("settings")), nullptr);
}

// One initial put plus 60 replacements leaves 60 deleted entries in 61 frames of 27 bytes each.
// The next replacement is the one that triggers compaction.
TEST_F(BoxStoreTest, SixtyFirstReplacementCompactsToOneFrameAtOffsetZero) {
    Box *box = open();
    run(box->put(QStringLiteral("fontSize"), 14.0));
    for (int i = 1; i <= 60; ++i)
        run(box->put(QStringLiteral("fontSize"), 14.0 + i / 10.0));
    EXPECT_EQ(box->deletedEntryCount(), 60);
    EXPECT_EQ(readFile(dataFile()).size(), 61 * 27);
    run(box->put(QStringLiteral("fontSize"), 22.0));
    const QByteArray only = encodeBoxFrame(QStringLiteral("fontSize"), BoxValue(22.0));
    // After compaction the file holds only the live frame, so the key's frame starts at offset 0
    // and writing resumes at the frame's length.
    EXPECT_EQ(readFile(dataFile()), only);
    EXPECT_EQ(box->frameOffset(QStringLiteral("fontSize")), 0);
    EXPECT_EQ(box->deletedEntryCount(), 0);
    EXPECT_EQ(box->writePosition(), only.size());
    EXPECT_FALSE(QFileInfo::exists(boxCompactionPath(path(), QStringLiteral("settings"))));
    // The box goes on appending after the compaction.
    run(box->put(QStringLiteral("density"), 1.2));
    m_store.reset();
    newStore();
    EXPECT_EQ(open()->get(QStringLiteral("fontSize")), BoxValue(22.0));
}

TEST_F(BoxStoreTest, WatchEventsAreAsynchronousOrderedAndComplete) {
    Box *box = open();
    Recorder rec(box);
    auto t1 = box->put(QStringLiteral("a"), 1);
    auto t2 = box->put(QStringLiteral("a"), 1); // equal value: still a frame and an event
    auto t3 = box->remove(QStringLiteral("a"));
    auto t4 = box->remove(QStringLiteral("absent")); // nothing written, no event
    // All four tasks have already changed memory, but no event has reached the Recorder yet.
    EXPECT_TRUE(rec.events.empty());                 // nothing delivered synchronously
    EXPECT_FALSE(box->get(QStringLiteral("a")));     // but memory changed at once
    // A listener added before delivery receives the three queued events as well.
    Recorder late(box); // subscribed before delivery: gets the queued events too
    // The tasks are awaited in reverse order and t1 and t2 are never awaited directly. The event
    // order still follows the calls, and settle() drains whatever is left.
    run(std::move(t4));
    run(std::move(t3));
    settle();
    ASSERT_EQ(rec.events.size(), 3u);
    EXPECT_EQ(rec.events[0].value, BoxValue(1));
    EXPECT_EQ(rec.events[1].value, BoxValue(1));
    EXPECT_FALSE(rec.events[2].value.has_value());
    EXPECT_EQ(late.events.size(), 3u);
    // Two put frames of 20 bytes each and one delete frame of 11 bytes. The remove of "absent"
    // wrote nothing.
    EXPECT_EQ(readFile(dataFile()).size(), 2 * 20 + 11);
    Recorder after(box);
    settle();
    EXPECT_TRUE(after.events.empty()); // a new listener gets no earlier event
}

TEST_F(BoxStoreTest, FailedAppendRollsBackTellsWatchersAndStaysAppendable) {
    Box *box = open();
    run(box->put(QStringLiteral("a"), 1));
    const QByteArray before = readFile(dataFile());
    Recorder rec(box);
    // Makes the next append fail with this message.
    box->injectAppendFailureForTesting(QStringLiteral("No space left on device"));
    auto failing = box->put(QStringLiteral("a"), 2);
    // It shares the write turn with the failing put but gets its own result: only a's frame is
    // refused.
    auto failingNew = box->put(QStringLiteral("b"), 5); // same write turn, succeeds
    // The failed value is visible in memory until the failure comes back and rolls it back.
    EXPECT_EQ(box->get(QStringLiteral("a")), BoxValue(2));
    try {
        run(std::move(failing));
        FAIL() << "the put succeeded";
    } catch (const BoxError &e) {
        EXPECT_STREQ(e.what(), "No space left on device");
    }
    run(std::move(failingNew));
    settle();
    EXPECT_EQ(box->get(QStringLiteral("a")), BoxValue(1));
    // The rollback is itself announced, so watchers end with a = 1 as in memory.
    ASSERT_EQ(rec.events.size(), 3u); // a=2, b=5, then a back to 1
    EXPECT_EQ(rec.events[2].value, BoxValue(1));
    EXPECT_EQ(readFile(dataFile()), before + encodeBoxFrame(QStringLiteral("b"), BoxValue(5)));
    // The refused replacement does not count as a deleted entry.
    EXPECT_EQ(box->deletedEntryCount(), 0);
}

TEST_F(BoxStoreTest, RollbackHandsTheOldValueToALaterPendingWrite) {
    Box *box = open();
    run(box->put(QStringLiteral("a"), 1));
    box->injectAppendFailureForTesting(QStringLiteral("disk error"));
    // a = 3 is queued behind the failing write. When the failure rolls a back, the value it
    // restores is the pending 3, not the stored 1.
    auto failing = box->put(QStringLiteral("a"), 2);
    auto later = box->put(QStringLiteral("a"), 3);
    // Despite its name, this put is not the injected failure and succeeds.
    auto newFailing = box->put(QStringLiteral("n"), 1);
    EXPECT_THROW(run(std::move(failing)), BoxError);
    run(std::move(later));
    run(std::move(newFailing));
    EXPECT_EQ(box->get(QStringLiteral("a")), BoxValue(3));
    m_store.reset();
    newStore();
    Box *reopened = open();
    // The file agrees with memory after the rollback: a = 3 was written, a = 2 was not.
    EXPECT_EQ(reopened->get(QStringLiteral("a")), BoxValue(3));
    EXPECT_EQ(reopened->get(QStringLiteral("n")), BoxValue(1));
}

TEST_F(BoxStoreTest, LockHeldByAnotherProcessMakesOpenFailWithoutTouchingFiles) {
    const QByteArray frame = encodeBoxFrame(QStringLiteral("k"), BoxValue(1));
    writeFile(dataFile(), frame);
    // The stale compaction file shows that a refused open settles nothing.
    writeFile(boxCompactionPath(path(), QStringLiteral("settings")), QByteArray("in progress"));
    writeFile(path(QStringLiteral("settings.lock")), QByteArray());
    QProcess holder;
    // -F: the process that holds the lock is the one we kill.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-n"), QStringLiteral("-F"), path(QStringLiteral("settings.lock")),
                  QStringLiteral("sh"), QStringLiteral("-c"),
                  QStringLiteral("echo held; exec sleep 30")});
    // The holder prints "held" only after flock has taken the lock, so reading it means the lock
    // is in place before open is tried.
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAll(), "held\n");
    // The lock is taken before any file is looked at, so the compaction file and the lock file
    // stay as they were.
    EXPECT_THROW(open(), BoxError);
    EXPECT_EQ(readFile(boxCompactionPath(path(), QStringLiteral("settings"))), "in progress");
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("settings.lock"))));
    holder.kill();
    // The lock is released when the holding process exits, so waiting for it avoids a race with
    // the next open.
    holder.waitForFinished();
    // Once the other process is gone the box opens, and settles the leftover file.
    EXPECT_EQ(open()->get(QStringLiteral("k")), BoxValue(1));
}

TEST_F(BoxStoreTest, OverlongKeyOrInexactIntegerIsRefusedAndNothingIsWritten) {
    Box *box = open();
    Recorder rec(box);
    // A 256-character key is refused at put time. The failed task throws, and the box stays empty.
    EXPECT_THROW(run(box->put(QString(256, QLatin1Char('k')), 1)), BoxError);
    // An integer the file cannot keep exactly would come back different.
    const std::int64_t limit = std::int64_t(1) << 53;
    // 2^53 + 1 is the first integer a double cannot hold exactly. It is refused even when nested
    // inside a list.
    EXPECT_THROW(run(box->put(QStringLiteral("k"), BoxValue::List{BoxValue(limit + 1)})), BoxError);
    settle();
    EXPECT_EQ(box->size(), 0u);
    // Refused puts change nothing in memory, emit no event and write no bytes.
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(readFile(dataFile()), QByteArray());
    // 2^53 itself is accepted and written as a normal frame.
    run(box->put(QStringLiteral("max"), limit));
    EXPECT_EQ(readFile(dataFile()), encodeBoxFrame(QStringLiteral("max"), BoxValue(limit)));
}
