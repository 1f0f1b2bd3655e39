/*
 * Runs the tessivar-box binary, found through the TESSIVAR_BIN_DIR environment variable, as a
 * child process on a box file in each test's temporary directory, and checks its exit code, stdout
 * and stderr. Frames built with encodeBoxFrame let tests write damaged files byte by byte and
 * compare exactly what the tool appended. Each write is also checked from outside: the data file's
 * bytes, the directory listing, and once what BoxStore reads back after the tool has exited.
 */
#include "core/storage/box_codec.h"
#include "core/storage/box_files.h"
#include "core/storage/box_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

using namespace tessivar::storage;

namespace {

// Outcome of one run; exitCode stays -1 and both streams stay empty when the process did not
// finish normally.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class TessivarBoxTest : public tessivar::test::TempDirTest {
protected:
    // Starts the binary with args and waits up to 30 seconds. A failed start, a timeout or a crash
    // records a test failure, kills the process and returns the default ToolRun, so later checks
    // on exitCode fail instead of the test hanging.
    static ToolRun tool(const QStringList &args) {
        QProcess process;
        process.start(qEnvironmentVariable("TESSIVAR_BIN_DIR") + QStringLiteral("/tessivar-box"),
                      args);
        ToolRun run;
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "tessivar-box " << args.join(QLatin1Char(' ')).toStdString()
                          << " did not finish: " << process.errorString().toStdString();
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // The tool takes the box name from this file name, so every run here works on the box called
    // settings, the name openBox and boxLockPath use below.
    QString boxFile() const { return path(QStringLiteral("settings.tbox")); }
    QStringList files() const { return QDir(path()).entryList(QDir::Files | QDir::Hidden); }

    void put(const QString &key, const QString &json) {
        const ToolRun r = tool({QStringLiteral("put"), boxFile(), key, json});
        ASSERT_EQ(r.exitCode, 0) << key.toStdString() << " = " << json.toStdString() << ": "
                                 << r.err.toStdString();
    }
    ToolRun dump() const { return tool({QStringLiteral("dump"), boxFile()}); }
};

// Rewrites the checksum so a frame is damaged in its content only.
QByteArray withChecksum(QByteArray frame) {
    // Treats the last 4 bytes as the checksum of everything before them and writes it in host byte
    // order. For a 20-byte frame, bytes 0 to 15 are checksummed and the result lands in bytes 16
    // to 19.
    const std::uint32_t crc = boxCrc32(frame.constData(), std::size_t(frame.size() - 4));
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    return frame;
}

} // namespace

// The expected listing puts integer keys first in numeric order (2, 7, 10), then text keys in
// UTF-16 order, so the text "7" follows the integers and the emoji precedes ～. Values keep their
// kinds: 1.0 and -0.0 keep their point, 1e-7 prints as 1e-07, and map entries keep document order.
TEST_F(TessivarBoxTest, PutThenDumpKeepsEveryKindInTheStoreKeyOrder) {
    const struct {
        const char *key;
        const char *json;
    } puts[] = {
        {"real_one", "1.0"},
        {"10", "42"},
        {"～", "-7"}, // U+FF5E: after the emoji in UTF-16 order, before it by code point
        {"2", "2.5"},
        {"😀", "\"héllo ✓ 😀\""},
        {"\"7\"", "true"},
        {"7", "false"},
        {"B", "null"},
        {"a", R"("q\"b\\s\n\u0001")"},
        {"esc", R"( "\ud83d\ude00 \/" )"},
        {"list", R"(["x", "ÿ"])"},
        {"mixed", R"([1, "a", 1.0, null, [2, 3.5], {"k": []}])"},
        {"map", R"({"z": 1, "a": {"m": [1.5, "t"], "b": null}, "é": 0.1})"},
        {"tiny", "1e-7"},
        {"neg0", "-0.0"},
        {"big", "9007199254740992"},
        {"min", "-9007199254740992"},
        {"empty", "[]"},
    };
    for (const auto &p : puts)
        put(QString::fromUtf8(p.key), QString::fromUtf8(p.json));

    const ToolRun r = dump();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.toStdString(),
              R"({"key": 2, "value": 2.5}
{"key": 7, "value": false}
{"key": 10, "value": 42}
{"key": "7", "value": true}
{"key": "B", "value": null}
{"key": "a", "value": "q\"b\\s\n\u0001"}
{"key": "big", "value": 9007199254740992}
{"key": "empty", "value": []}
{"key": "esc", "value": "😀 /"}
{"key": "list", "value": ["x", "ÿ"]}
{"key": "map", "value": {"z": 1, "a": {"m": [1.5, "t"], "b": null}, "é": 0.1}}
{"key": "min", "value": -9007199254740992}
{"key": "mixed", "value": [1, "a", 1.0, null, [2, 3.5], {"k": []}]}
{"key": "neg0", "value": -0.0}
{"key": "real_one", "value": 1.0}
{"key": "tiny", "value": 1e-07}
{"key": "😀", "value": "héllo ✓ 😀"}
{"key": "～", "value": -7}
)");

    // What the tool wrote is what the store reads back, kinds included.
    BoxStore store;
    // Reopening through the store shows the frames load as written: 18 entries, so the integer 7
    // and the text "7" did not collide, and an all-string array became a text list while a mixed
    // one stayed a general list.
    store.initialise(path());
    Box *box = tessivar::test::run(store.openBox(QStringLiteral("settings")));
    EXPECT_EQ(box->size(), std::size(puts));
    EXPECT_EQ(box->get(QStringLiteral("real_one")), BoxValue(1.0));
    EXPECT_EQ(box->get(BoxKey(std::uint32_t(10))), BoxValue(42));
    EXPECT_TRUE(box->get(QStringLiteral("list"))->isTextList());
    EXPECT_TRUE(box->get(QStringLiteral("mixed"))->isList());
}

// Damaged tails: dump must print the entries of the frames before the first bad one, report that
// frame's offset on stderr, exit 1, and leave the file and the directory untouched.
TEST_F(TessivarBoxTest, DumpOfADamagedFileListsTheGoodFramesAndChangesNothing) {
    const QByteArray a = encodeBoxFrame(QStringLiteral("a"), BoxValue(1));
    const QByteArray b = encodeBoxFrame(QStringLiteral("b"), BoxValue(QStringLiteral("two")));
    const QByteArray c = encodeBoxFrame(std::uint32_t(3), BoxValue(3.5));
    QByteArray badB = b;
    // By the offsets the next test uses, byte 7 is the value type; the checksum is left stale, so
    // the frame fails its check rather than its decoding.
    badB[7] = 'X';
    QByteArray badTail = c;
    // Flips the low bit of the last byte, which lies in the checksum, so frame c fails only its
    // check.
    badTail[badTail.size() - 1] = char(badTail[badTail.size() - 1] ^ 0x01);
    const char *lineA = "{\"key\": \"a\", \"value\": 1}\n";
    const char *lineB = "{\"key\": \"b\", \"value\": \"two\"}\n";
    const char *lineC = "{\"key\": 3, \"value\": 3.5}\n";

    // stoppedAt is the offset of the first byte not taken as a good frame: after three stray bytes
    // it is the end of c, and with a bad b it is the end of a, so the intact c after it is never
    // listed.
    const struct {
        const char *name;
        QByteArray content;
        qsizetype stoppedAt;
        std::string out;
    } cases[] = {
        {"cut mid-frame", a + b + c.left(c.size() - 3), a.size() + b.size(),
         std::string(lineA) + lineB},
        {"bad checksum on the last frame", a + b + badTail, a.size() + b.size(),
         std::string(lineA) + lineB},
        {"three stray bytes", a + b + c + "xyz", a.size() + b.size() + c.size(),
         std::string(lineC) + lineA + lineB},
        {"bad frame before a good one", a + badB + c, a.size(), lineA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(boxFile(), c.content);
        const ToolRun r = dump();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out.toStdString(), c.out);
        EXPECT_EQ(r.err, QByteArray("stopped at offset ") + QByteArray::number(c.stoppedAt) + "\n");
        EXPECT_EQ(readFile(boxFile()), c.content);                        // no repair
        EXPECT_EQ(files(), QStringList{QStringLiteral("settings.tbox")}); // no lock taken
    }
}

// Here the checksum is recomputed, so each frame passes its check and fails only in decoding: dump
// must exit 2 with the decoder's reason and print nothing, not even the good frame a before it. A
// missing file also exits 2, is named on stderr and is not created.
TEST_F(TessivarBoxTest, UndecodableFrameOrMissingFileExitsTwoWithTheReason) {
    const QByteArray good = encodeBoxFrame(QStringLiteral("a"), BoxValue(1));
    QByteArray keyType = encodeBoxFrame(QStringLiteral("k"), BoxValue(1));
    keyType[4] = 7;
    QByteArray valueType = encodeBoxFrame(QStringLiteral("k"), BoxValue(1));
    valueType[7] = 5; // after length, key type, key length and "k"
    QByteArray shortText = encodeBoxFrame(QStringLiteral("k"), BoxValue(QStringLiteral("abc")));
    shortText[8] = 100; // the text claims 100 bytes

    const struct {
        const char *name;
        QByteArray content;
        const char *message;
    } cases[] = {
        {"key type 7", good + withChecksum(keyType),
         "Unsupported key type. Frame might be corrupted."},
        {"value type 5", good + withChecksum(valueType), "Unknown value type byte 5."},
        {"text past the frame", good + withChecksum(shortText), "Not enough bytes available."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(boxFile(), c.content);
        const ToolRun r = dump();
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readFile(boxFile()), c.content);
    }

    const QString missing = path(QStringLiteral("missing.tbox"));
    const ToolRun r = tool({QStringLiteral("dump"), missing});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(missing.toUtf8())) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Deletion is an appended frame with no value, applied by dump as the store applies it. Keys given
// as digits are integer keys, a key not in the box leaves the file byte-identical, and a box with
// no file is refused with exit 2 and nothing created.
TEST_F(TessivarBoxTest, DeleteAppendsADeletionFrameThatDumpApplies) {
    put(QStringLiteral("a"), QStringLiteral("1"));
    put(QStringLiteral("b"), QStringLiteral("2"));
    put(QStringLiteral("5"), QStringLiteral("\"five\""));
    const QByteArray before = readFile(boxFile());

    EXPECT_EQ(tool({QStringLiteral("delete"), boxFile(), QStringLiteral("a")}).exitCode, 0);
    EXPECT_EQ(readFile(boxFile()), before + encodeBoxFrame(QStringLiteral("a"), std::nullopt));
    ToolRun r = dump();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "{\"key\": 5, \"value\": \"five\"}\n{\"key\": \"b\", \"value\": 2}\n");

    // The integer key 5, not a text "5".
    EXPECT_EQ(tool({QStringLiteral("delete"), boxFile(), QStringLiteral("5")}).exitCode, 0);
    EXPECT_EQ(dump().out, "{\"key\": \"b\", \"value\": 2}\n");

    // An absent key: nothing to write.
    const QByteArray settled = readFile(boxFile());
    EXPECT_EQ(tool({QStringLiteral("delete"), boxFile(), QStringLiteral("zz")}).exitCode, 0);
    EXPECT_EQ(readFile(boxFile()), settled);

    // No box at all: refused rather than creating an empty one.
    const QStringList existing = files();
    r = tool({QStringLiteral("delete"), path(QStringLiteral("other.tbox")), QStringLiteral("a")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(files(), existing);
}

// While another process holds the box's lock file, put and delete must exit non-zero, name the
// lock file on stderr and leave the data file unchanged; once the holder is gone the same put
// succeeds.
TEST_F(TessivarBoxTest, WritesFailWhileAnotherProcessHoldsTheLock) {
    put(QStringLiteral("a"), QStringLiteral("1"));
    const QByteArray before = readFile(boxFile());
    const QString lockFile = boxLockPath(path(), QStringLiteral("settings"));

    // With -n flock fails at once rather than waiting if the lock is taken, and exec lets sleep
    // take over the same process, so killing holder ends the lock's owner.
    QProcess holder;
    // -F: the process that holds the lock is the one we kill.
    holder.start(QStringLiteral("flock"),
                 {QStringLiteral("-n"), QStringLiteral("-F"), lockFile, QStringLiteral("sh"),
                  QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 30")});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readAll(), "held\n");

    const QStringList writes[] = {
        {QStringLiteral("put"), boxFile(), QStringLiteral("a"), QStringLiteral("2")},
        {QStringLiteral("delete"), boxFile(), QStringLiteral("a")},
    };
    for (const QStringList &args : writes) {
        SCOPED_TRACE(args.first().toStdString());
        const ToolRun r = tool(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains(lockFile.toUtf8())) << r.err.toStdString();
        EXPECT_EQ(readFile(boxFile()), before);
    }
    holder.kill();
    holder.waitForFinished();

    put(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(dump().out, "{\"key\": \"a\", \"value\": 2}\n");
}

// A wrong argument count or unknown command prints usage and exits 64; bad content exits 2 with a
// tessivar-box: message. Content cases include malformed JSON, a duplicate key, 2^53 + 1 which a
// double cannot hold, 1e400, a 256-character key, a key past 32 bits and wrong file names; none
// may touch the data file or the directory.
TEST_F(TessivarBoxTest, RefusedArgumentsLeaveTheDirectoryAsItWas) {
    put(QStringLiteral("a"), QStringLiteral("1"));
    const QByteArray before = readFile(boxFile());
    const QStringList existing = files();
    const QString f = boxFile();
    const QString k = QStringLiteral("k");

    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{}, 64},
        {{QStringLiteral("frob"), f}, 64},
        {{QStringLiteral("put"), f, k}, 64},
        {{QStringLiteral("dump"), f, k}, 64},
        {{QStringLiteral("put"), f, k, QStringLiteral(R"({"a": 1,})")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("[1,]")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("01")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("1.")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral(".5")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("tru")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("\"x\" y")}, 2},
        {{QStringLiteral("put"), f, k, QString()}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("NaN")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral(R"("\ud800")")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("\"tab\there\"")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral(R"({"a": 1, "a": 2})")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("9007199254740993")}, 2},
        {{QStringLiteral("put"), f, k, QStringLiteral("1e400")}, 2},
        {{QStringLiteral("put"), f, QString(256, QLatin1Char('k')), QStringLiteral("1")}, 2},
        {{QStringLiteral("put"), f, QStringLiteral("4294967296"), QStringLiteral("1")}, 2},
        {{QStringLiteral("put"), path(QStringLiteral("settings.json")), k, QStringLiteral("1")}, 2},
        // The store lower-cases names: this would land in settings.tbox.
        {{QStringLiteral("put"), path(QStringLiteral("Settings.tbox")), k, QStringLiteral("1")}, 2},
        {{QStringLiteral("delete"), path(QStringLiteral("settings.txt")), QStringLiteral("a")}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.startsWith(c.exitCode == 64 ? "usage:" : "tessivar-box: "))
            << r.err.toStdString();
        EXPECT_EQ(readFile(boxFile()), before);
        EXPECT_EQ(files(), existing);
    }

    // Exact as a double but past the store's limit: refused before a new box is created.
    const ToolRun r = tool({QStringLiteral("put"), path(QStringLiteral("other.tbox")), k,
                            QStringLiteral("1152921504606846976")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("cannot be stored exactly")) << r.err.toStdString();
    EXPECT_EQ(files(), existing);
}
