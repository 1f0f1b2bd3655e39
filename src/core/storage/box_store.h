#pragma once

#include "box.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

namespace tessivar::storage {

// The registry of open boxes, all in one directory. Boxes stay open for the store's life.
class BoxStore {
public:
    BoxStore() = default;
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    void initialise(const QString &directory);
    QString directory() const { return m_directory; }

    // Opens (or returns the already open) box of that name; its whole content is loaded
    // when the task completes. Fails when another process holds the box's lock, or a frame
    // with a right checksum cannot be decoded.
    QCoro::Task<Box *> openBox(QString name);

    Box *openedBox(const QString &name) const;

private:
    Box *openNow(const QString &name);

    QString m_directory;
    std::map<QString, std::unique_ptr<Box>> m_boxes;
};

} // namespace tessivar::storage
