/*
 * Builds the data, compaction and lock paths of a box inside a directory, and reads files through
 * POSIX calls, turning errno into BoxError. The compaction path is the data path plus one
 * character, so the two always sit side by side in the same directory. readWholeFile by path opens
 * the file read-only and hands the descriptor to the descriptor overload, closing it on both the
 * normal and the exception path. syncDirectory is the one call here that never reports failure.
 */
#include "box_files.h"

#include "box_error.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessivar::storage {

namespace {
// Drops one trailing separator, so "/data/" and "/data" both give "/data/name.tbox" for a data
// file.
QString join(const QString &directory, const QString &file) {
    QString dir = directory;
    if (dir.endsWith(QDir::separator()) || dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QLatin1Char('/') + file;
}

// Reads errno when it is built, so it must be created right after the failing system call, before
// anything else can overwrite errno.
BoxError readError(const QString &path) {
    return BoxError(QStringLiteral("Could not read %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}
} // namespace

QString boxDataPath(const QString &directory, const QString &name) {
    return join(directory, name + QLatin1Char('.') + QLatin1String(kBoxDataExtension));
}

QString boxCompactionPath(const QString &directory, const QString &name) {
    return boxDataPath(directory, name) + QLatin1Char('c');
}

QString boxLockPath(const QString &directory, const QString &name) {
    return join(directory, name + QStringLiteral(".lock"));
}

// The buffer is sized from fstat, then filled with pread from offset 0, so the descriptor's own
// file position is neither used nor moved.
QByteArray readWholeFile(int fd, const QString &path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw readError(path);
    QByteArray data;
    data.resize(qsizetype(st.st_size));
    qint64 got = 0;
    while (got < data.size()) {
        const ssize_t n =
            ::pread(fd, data.data() + got, std::size_t(data.size() - got), off_t(got));
        // An interrupted read is retried rather than reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw readError(path);
        if (n == 0)
            break;
        got += n;
    }
    // An early end of file leaves the loop, and the buffer is cut to the bytes actually read, so a
    // file that shrank after fstat gives a shorter result.
    data.resize(qsizetype(got));
    return data;
}

QByteArray readWholeFile(const QString &path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw readError(path);
    try {
        QByteArray data = readWholeFile(fd, path);
        ::close(fd);
        return data;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void syncDirectory(const QString &directory) {
    // A failure to open or sync is silent, so callers get no signal either way.
    const int fd = ::open(directory.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace tessivar::storage
