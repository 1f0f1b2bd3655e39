/*
 * Builds the settings notifiers, which keep the terminal preferences and the lock-on-background
 * flag in memory over the settings repository. Each change updates the in-memory state and emits
 * stateChanged() before the save is awaited. Listeners therefore see the new value even if the
 * save then fails. The repository provider throws until it is overridden, and the notifier
 * providers read it.
 */
#include "settings_providers.h"

#include <algorithm>

namespace tessivar::settings {

TerminalPrefsNotifier::TerminalPrefsNotifier(std::shared_ptr<SettingsRepository> repository)
    : m_repository(std::move(repository)), m_state(m_repository->readTerminalPrefs()) {}

QCoro::Task<void> TerminalPrefsNotifier::publishAndSave(TerminalPrefs prefs) {
    m_state = prefs;
    Q_EMIT stateChanged();
    // The saved value is the one just published.
    co_await m_repository->saveTerminalPrefs(m_state);
}

QCoro::Task<void> TerminalPrefsNotifier::setFont(TerminalFont font) {
    return publishAndSave(m_state.copyWith({.font = font}));
}

QCoro::Task<void> TerminalPrefsNotifier::setFontSize(double size) {
    // Out-of-range sizes are clamped, e.g. 30 is stored as 22 and 8 as 10.
    return publishAndSave(m_state.copyWith({.fontSize = std::clamp(size, 10.0, 22.0)}));
}

QCoro::Task<void> TerminalPrefsNotifier::setDensity(double density) {
    // Density is kept within 1.0–1.6.
    return publishAndSave(m_state.copyWith({.density = std::clamp(density, 1.0, 1.6)}));
}

QCoro::Task<void> TerminalPrefsNotifier::setGreenIntensity(double intensity) {
    // Intensity is kept within 0–1.
    return publishAndSave(m_state.copyWith({.greenIntensity = std::clamp(intensity, 0.0, 1.0)}));
}

LockOnBackgroundNotifier::LockOnBackgroundNotifier(std::shared_ptr<SettingsRepository> repository)
    : m_repository(std::move(repository)), m_state(m_repository->readLockOnBackground()) {}

QCoro::Task<void> LockOnBackgroundNotifier::toggle() {
    // Flips and publishes before saving, the same order as the terminal setters.
    m_state = !m_state;
    Q_EMIT stateChanged();
    co_await m_repository->saveLockOnBackground(m_state);
}

const di::Provider<SettingsRepository> settingsRepositoryProvider{
    "settingsRepositoryProvider",
    [](di::ProviderContainer &) -> std::shared_ptr<SettingsRepository> {
        throw di::NotImplementedError(
            "settingsRepositoryProvider must be overridden — call initSettingsBox() in main()");
    }};

const di::Provider<TerminalPrefsNotifier> terminalPrefsProvider{
    "terminalPrefsProvider", [](di::ProviderContainer &c) {
        // Each notifier reads the shared repository provider, so it fails the same way until that
        // provider is overridden.
        return std::make_shared<TerminalPrefsNotifier>(c.read(settingsRepositoryProvider));
    }};

const di::Provider<LockOnBackgroundNotifier> lockOnBackgroundProvider{
    "lockOnBackgroundProvider", [](di::ProviderContainer &c) {
        return std::make_shared<LockOnBackgroundNotifier>(c.read(settingsRepositoryProvider));
    }};

QCoro::Task<std::shared_ptr<SettingsRepository>> initSettingsBox(storage::BoxStore &store) {
    storage::Box *box = co_await store.openBox(QStringLiteral("settings"));
    co_return std::make_shared<SettingsRepository>(box);
}

} // namespace tessivar::settings
