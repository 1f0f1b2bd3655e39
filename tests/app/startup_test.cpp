#include "core/storage/box_codec.h"
#include "support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessivar;

namespace {

const QStringList kFiles = {"servers.tbox", "servers.lock", "settings.tbox",
                            "settings.lock", "known_hosts.tbox", "known_hosts.lock"};

class StartupTest : public test::TempDirTest {
protected:
    QString supportDir() const { return path("data/Tessivar/Tessivar SSH"); }

    void start(QProcess &app) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("HOME", path("home"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(QString::fromLocal8Bit(qgetenv("TESSIVAR_BIN_DIR")) + "/tessivar-ssh", {});
        ASSERT_TRUE(app.waitForStarted(5000));
    }

    // True while another process holds the lock on the file.
    static bool lockedElsewhere(const QString &lockFile) {
        const int fd = ::open(lockFile.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

    void waitUntilRunning(QProcess &app) {
        for (int i = 0; i < 200 && !lockedElsewhere(supportDir() + "/known_hosts.lock"); ++i) {
            ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
            QThread::msleep(50);
        }
        ASSERT_TRUE(lockedElsewhere(supportDir() + "/known_hosts.lock"));
        // Let it reach the window too: it must still run with its window up.
        QThread::msleep(300);
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    }

    struct Snapshot {
        QByteArray content;
        QDateTime modified;
        bool operator==(const Snapshot &) const = default;
    };
    QMap<QString, Snapshot> snapshot() const {
        QMap<QString, Snapshot> files;
        for (const QString &f : QDir(supportDir()).entryList(QDir::Files)) {
            const QString p = supportDir() + "/" + f;
            files.insert(f, {readFile(p), QFileInfo(p).lastModified()});
        }
        return files;
    }
};

} // namespace

TEST_F(StartupTest, FirstRunCreatesTheBoxesAndASecondInstanceTouchesNothing) {
    QProcess first;
    start(first);
    waitUntilRunning(first);
    for (const QString &f : kFiles)
        EXPECT_TRUE(QFileInfo::exists(supportDir() + "/" + f)) << f.toStdString();

    // Leftovers the running instance might be working on: the second must not touch them.
    writeFile(supportDir() + "/settings.tboxc", "compaction in progress");
    const auto before = snapshot();
    QThread::msleep(20); // so a rewrite would show in the modification times
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("déjà utilisée par un autre processus"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished();
}

TEST_F(StartupTest, UndecodableFrameStopsStartUpAndDamagedTailIsRepaired) {
    QDir().mkpath(supportDir());
    QByteArray frame = storage::encodeBoxFrame(QStringLiteral("k"), storage::BoxValue(1));
    frame[4] = 9; // unknown key type, checksum fixed below
    const std::uint32_t crc = storage::boxCrc32(frame.constData(), std::size_t(frame.size() - 4));
    std::memcpy(frame.data() + frame.size() - 4, &crc, 4);
    writeFile(supportDir() + "/settings.tbox", frame);
    QProcess app;
    start(app);
    ASSERT_TRUE(app.waitForFinished(15000));
    EXPECT_NE(app.exitCode(), 0);
    EXPECT_TRUE(app.readAllStandardError().contains("Unsupported key type. Frame might be corrupted."));
    EXPECT_FALSE(QFileInfo::exists(supportDir() + "/known_hosts.tbox")); // stopped before it

    const QByteArray good = storage::encodeBoxFrame(QStringLiteral("fontSize"), storage::BoxValue(16.0));
    writeFile(supportDir() + "/settings.tbox", good + frame.left(7));
    QProcess repaired;
    start(repaired);
    waitUntilRunning(repaired);
    EXPECT_EQ(readFile(supportDir() + "/settings.tbox"), good);
    repaired.kill();
    repaired.waitForFinished();
    EXPECT_TRUE(repaired.readAllStandardError().contains("Recovering corrupted box."));
}
