#include "box_store.h"

#include "box_error.h"

#include <QDir>

namespace tessivar::storage {

void BoxStore::initialise(const QString &directory) {
    m_directory = directory;
}

Box *BoxStore::openedBox(const QString &name) const {
    auto it = m_boxes.find(name.toLower());
    return it == m_boxes.end() ? nullptr : it->second.get();
}

QCoro::Task<Box *> BoxStore::openBox(QString name) {
    co_return openNow(name);
}

Box *BoxStore::openNow(const QString &rawName) {
    const QString name = rawName.toLower();
    if (Box *open = openedBox(name))
        return open;
    if (m_directory.isEmpty())
        throw BoxError(QStringLiteral("The box store has not been initialised."));
    // Opening runs to completion on this thread without yielding, so a second open of the
    // same name can never find one half done.
    QString directory = m_directory;
    if (directory.size() > 1 && directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    if (!QDir().mkpath(directory))
        throw BoxError(QStringLiteral("Could not create directory %1").arg(directory));
    std::unique_ptr<Box> box(new Box(name, directory));
    try {
        box->openFiles();
    } catch (...) {
        // Only a lock we hold is ours to remove.
        box->closeFiles(box->m_lockFd >= 0);
        throw;
    }
    Box *raw = box.get();
    m_boxes.emplace(name, std::move(box));
    return raw;
}

} // namespace tessivar::storage
