#pragma once

#include "core/di/provider.h"
#include "core/storage/box_store.h"
#include "settings_repository.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tessivar::settings {

// Holds the terminal preferences; every setter publishes the new record, then saves.
class TerminalPrefsNotifier : public QObject {
    Q_OBJECT
public:
    explicit TerminalPrefsNotifier(std::shared_ptr<SettingsRepository> repository);

    const TerminalPrefs &state() const { return m_state; }

    QCoro::Task<void> setFont(TerminalFont font);
    QCoro::Task<void> setFontSize(double size);
    QCoro::Task<void> setDensity(double density);
    QCoro::Task<void> setGreenIntensity(double intensity);

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> publishAndSave(TerminalPrefs prefs);

    std::shared_ptr<SettingsRepository> m_repository;
    TerminalPrefs m_state;
};

// Holds the lock-on-background flag.
class LockOnBackgroundNotifier : public QObject {
    Q_OBJECT
public:
    explicit LockOnBackgroundNotifier(std::shared_ptr<SettingsRepository> repository);

    bool state() const { return m_state; }
    QCoro::Task<void> toggle();

Q_SIGNALS:
    void stateChanged();

private:
    std::shared_ptr<SettingsRepository> m_repository;
    bool m_state;
};

extern const di::Provider<SettingsRepository> settingsRepositoryProvider;
extern const di::Provider<TerminalPrefsNotifier> terminalPrefsProvider;
extern const di::Provider<LockOnBackgroundNotifier> lockOnBackgroundProvider;

// Opens the "settings" box and builds the repository over it; called once at start-up.
QCoro::Task<std::shared_ptr<SettingsRepository>> initSettingsBox(storage::BoxStore &store);

} // namespace tessivar::settings
