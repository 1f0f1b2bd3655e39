#pragma once

#include <QByteArray>
#include <QString>

namespace tessivar::storage {

// Extension of a box's data file; the compaction file adds a "c".
inline constexpr char kBoxDataExtension[] = "tbox";

QString boxDataPath(const QString &directory, const QString &name);
QString boxCompactionPath(const QString &directory, const QString &name);
QString boxLockPath(const QString &directory, const QString &name);

// Reads a whole file from an open descriptor, from offset 0. Throws BoxError.
QByteArray readWholeFile(int fd, const QString &path);
// Reads a whole file by path. Throws BoxError.
QByteArray readWholeFile(const QString &path);
// Makes a rename in the directory durable; failures are ignored (not every file system
// can sync a directory).
void syncDirectory(const QString &directory);

} // namespace tessivar::storage
