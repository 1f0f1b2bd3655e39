/*
 * Prepares on-disk storage at start-up. Any box files left in the documents folder are moved into
 * the support directory, and then the store is pointed there.
 */
#include "storage_bootstrap.h"

#include "core/platform/app_directories.h"
#include "core/storage/box_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tessivar::app {

void migrateLegacyDesktopBoxes(const QString &support, const QString &documents,
                               const RenameFile &rename) {
    // With no documents folder, or one that is the support directory itself, there is nothing to
    // move.
    if (documents.isEmpty() || documents == support)
        return;
    using PathOf = QString (*)(const QString &, const QString &);
    for (const char *name : {"servers", "known_hosts", "settings"}) {
        const QString box = QLatin1String(name);
        // The data and lock files are checked separately. For example, the servers data file may
        // move while its lock file, already present in support, stays where it is.
        for (const PathOf pathOf : {&storage::boxDataPath, &storage::boxLockPath}) {
            const QString legacy = pathOf(documents, box);
            const QString target = pathOf(support, box);
            if (!QFileInfo::exists(legacy))
                continue;
            if (QFileInfo::exists(target))
                continue; // the support directory wins; the legacy file is never read
            // A refused move (another volume, no rights) ends the migration; the next
            // start tries again.
            if (!(rename ? rename(legacy, target) : QFile::rename(legacy, target)))
                return;
        }
    }
}

QString initBoxStorage(storage::BoxStore &store) {
    const QString support = platform::applicationSupportDirectory();
    // mkpath also returns true for an existing folder, so only a real failure throws; the
    // migration needs this folder as its rename target.
    if (!QDir().mkpath(support))
        throw std::runtime_error(
            QStringLiteral("Impossible de créer le dossier %1.").arg(support).toStdString());
    migrateLegacyDesktopBoxes(support, platform::documentsDirectory());
    // Initialised after the migration, so the store finds the moved files.
    store.initialise(support);
    return support;
}

} // namespace tessivar::app
