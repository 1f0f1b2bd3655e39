#include "app/storage_bootstrap.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tessivar;

namespace {
class MigrationTest : public test::TempDirTest {
protected:
    void SetUp() override {
        QDir().mkpath(docs());
        QDir().mkpath(support());
    }
    QString docs() const { return path("Documents"); }
    QString support() const { return path("support"); }
    QString inDocs(const char *f) const { return docs() + "/" + f; }
    QString inSupport(const char *f) const { return support() + "/" + f; }
};
} // namespace

TEST_F(MigrationTest, LegacyFilesMoveOnceAndNeverOverExistingOnes) {
    writeFile(inDocs("servers.tbox"), "legacy servers");
    writeFile(inDocs("servers.lock"), "");
    writeFile(inDocs("settings.tbox"), "legacy settings");
    writeFile(inSupport("settings.tbox"), "current settings");
    writeFile(inDocs("known_hosts.lock"), "");
    writeFile(inSupport("known_hosts.tbox"), "current hosts");
    writeFile(inDocs("other.tbox"), "not ours");

    app::migrateLegacyDesktopBoxes(support(), docs());
    EXPECT_EQ(readFile(inSupport("servers.tbox")), "legacy servers");
    EXPECT_TRUE(QFileInfo::exists(inSupport("servers.lock")));
    EXPECT_FALSE(QFileInfo::exists(inDocs("servers.tbox")));
    // Target present: the legacy file stays, untouched, and the target is kept.
    EXPECT_EQ(readFile(inSupport("settings.tbox")), "current settings");
    EXPECT_EQ(readFile(inDocs("settings.tbox")), "legacy settings");
    // Each file by itself: the lock file moves although the data file exists.
    EXPECT_TRUE(QFileInfo::exists(inSupport("known_hosts.lock")));
    EXPECT_TRUE(QFileInfo::exists(inDocs("other.tbox")));

    // A second start finds nothing more to move.
    app::migrateLegacyDesktopBoxes(support(), docs());
    EXPECT_EQ(readFile(inDocs("settings.tbox")), "legacy settings");
    EXPECT_EQ(QDir(docs()).entryList(QDir::Files).size(), 2);
}

TEST_F(MigrationTest, SameFolderMovesNothing) {
    writeFile(inDocs("servers.tbox"), "x");
    app::migrateLegacyDesktopBoxes(docs(), docs());
    EXPECT_EQ(readFile(inDocs("servers.tbox")), "x");
}

TEST_F(MigrationTest, FailedMoveStopsTheRestSilently) {
    writeFile(inDocs("servers.tbox"), "s");
    writeFile(inDocs("servers.lock"), "");
    writeFile(inDocs("settings.tbox"), "t");
    QStringList tried;
    // The servers lock file cannot be moved (say, another volume refusing the move).
    app::migrateLegacyDesktopBoxes(support(), docs(), [&](const QString &from, const QString &to) {
        tried.append(QFileInfo(from).fileName());
        return !from.endsWith("servers.lock") && QFile::rename(from, to);
    });
    EXPECT_EQ(tried, (QStringList{"servers.tbox", "servers.lock"}));
    EXPECT_EQ(readFile(inSupport("servers.tbox")), "s");
    EXPECT_TRUE(QFileInfo::exists(inDocs("settings.tbox")));
    app::migrateLegacyDesktopBoxes(support(), docs()); // the next start tries again
    EXPECT_EQ(readFile(inSupport("settings.tbox")), "t");
    EXPECT_TRUE(QFileInfo::exists(inSupport("servers.lock")));
}
