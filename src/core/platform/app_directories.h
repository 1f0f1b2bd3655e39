#pragma once

#include <QString>

namespace tessivar::platform {

// Per-user application data folder (made from the organisation and application names).
// Throws std::runtime_error when the platform has none.
QString applicationSupportDirectory();
// The user's documents folder, where an earlier release kept its box files.
QString documentsDirectory();

} // namespace tessivar::platform
