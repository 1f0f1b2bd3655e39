#include "app_directories.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace tessivar::platform {

QString applicationSupportDirectory() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        throw std::runtime_error("Aucun dossier de données d'application n'est disponible.");
    return dir;
}

QString documentsDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString joinPath(const QString &directory, const QString &file) {
    QString dir = QDir::toNativeSeparators(directory);
    if (dir.endsWith(QDir::separator()))
        dir.chop(1);
    return dir + QDir::separator() + file;
}

} // namespace tessivar::platform
