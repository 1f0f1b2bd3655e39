#pragma once

#include "core/storage/box_store.h"

#include <QString>

#include <functional>

namespace tessivar::app {

// Moves box files an earlier release left in the documents folder into the support
// directory, file by file, never over an existing file. Stops silently at the first error.
using RenameFile = std::function<bool(const QString &from, const QString &to)>;
void migrateLegacyDesktopBoxes(const QString &supportDirectory, const QString &documentsDirectory,
                               const RenameFile &rename = {});

// Looks up and creates the support directory, migrates legacy files, and initialises the
// store on it. Returns the directory.
QString initBoxStorage(storage::BoxStore &store);

} // namespace tessivar::app
