#pragma once

#include "core/storage/box.h"
#include "features/settings/domain/terminal_prefs.h"

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace tessivar::settings {

// A stored setting of the wrong kind; what() names the key in French.
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's settings in the "settings" box.
class SettingsRepository {
public:
    explicit SettingsRepository(storage::Box *box) : m_box(box) {}

    // Defaults for keys not stored; throws SettingsTypeError for a value of the wrong kind.
    TerminalPrefs readTerminalPrefs() const;
    // Puts the four keys in order, each awaited before the next.
    QCoro::Task<void> saveTerminalPrefs(TerminalPrefs prefs);
    bool readLockOnBackground() const;
    QCoro::Task<void> saveLockOnBackground(bool on);

private:
    double readReal(const QString &key, double fallback) const;
    storage::Box *m_box;
};

} // namespace tessivar::settings
