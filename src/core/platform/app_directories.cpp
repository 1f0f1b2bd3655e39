/*
 * Resolves per-user folders through QStandardPaths.
 */
#include "app_directories.h"

#include <QStandardPaths>

#include <stdexcept>

namespace tessivar::platform {

QString applicationSupportDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Empty means the platform has no such folder.
    if (dir.isEmpty())
        throw std::runtime_error("Aucun dossier de données d'application n'est disponible.");
    return dir;
}

QString documentsDirectory() {
    // Not checked for empty: the migration skips an empty documents path.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace tessivar::platform
