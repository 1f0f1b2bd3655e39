/*
 * Reads and writes each setting as its own key in the settings box. Reads are synchronous and fall
 * back to defaults when a key is absent or null. A value of the wrong kind raises
 * SettingsTypeError, whose French message names the key, the expected kind and the stored kind.
 * Saves are coroutines that put each key in turn.
 */
#include "settings_repository.h"

#include <algorithm>
#include <optional>

namespace tessivar::settings {

namespace {
const QString kGreenIntensity = QStringLiteral("greenIntensity");
const QString kFontSize = QStringLiteral("fontSize");
const QString kFont = QStringLiteral("font");
const QString kDensity = QStringLiteral("density");
const QString kLockOnBackground = QStringLiteral("lockOnBackground");

// The stored value of a setting; nothing when absent or null, SettingsTypeError when it
// is not of the kind the setting takes.
std::optional<storage::BoxValue> stored(const storage::Box &box, const QString &key,
                                        bool (storage::BoxValue::*isKind)() const,
                                        const QString &kind) {
    auto v = box.get(key);
    if (!v || v->isNull())
        return std::nullopt;
    // isKind is a BoxValue member predicate, so one helper checks reals, integers and booleans.
    if (!((*v).*isKind)())
        throw SettingsTypeError(QStringLiteral("Le réglage « %1 » doit être un %2, pas un %3.")
                                    .arg(key, kind, v->kindName())
                                    .toStdString());
    return v;
}
} // namespace

double SettingsRepository::readReal(const QString &key, double fallback) const {
    const auto v = stored(*m_box, key, &storage::BoxValue::isReal, QStringLiteral("réel"));
    return v ? v->toReal() : fallback;
}

TerminalPrefs SettingsRepository::readTerminalPrefs() const {
    TerminalPrefs prefs;
    // Defaults are 0.7 for intensity, 14 for size and 1.0 for density. When no font is stored,
    // font keeps the initial value of TerminalPrefs.
    prefs.greenIntensity = readReal(kGreenIntensity, 0.7);
    prefs.fontSize = readReal(kFontSize, 14.0);
    if (const auto font =
            stored(*m_box, kFont, &storage::BoxValue::isInt, QStringLiteral("entier")))
        prefs.font = TerminalFont(std::clamp<std::int64_t>(font->toInt(), 0, 1));
    prefs.density = readReal(kDensity, 1.0);
    return prefs;
}

QCoro::Task<void> SettingsRepository::saveTerminalPrefs(TerminalPrefs prefs) {
    // Keys are written one after another, so a failure partway leaves the earlier keys saved.
    co_await m_box->put(kGreenIntensity, prefs.greenIntensity);
    co_await m_box->put(kFontSize, prefs.fontSize);
    // The font is stored as its integer value, which the read clamps back into range.
    co_await m_box->put(kFont, int(prefs.font));
    co_await m_box->put(kDensity, prefs.density);
}

bool SettingsRepository::readLockOnBackground() const {
    const auto v =
        stored(*m_box, kLockOnBackground, &storage::BoxValue::isBool, QStringLiteral("booléen"));
    // An absent or null key reads as false.
    return v && v->toBool();
}

QCoro::Task<void> SettingsRepository::saveLockOnBackground(bool on) {
    co_await m_box->put(kLockOnBackground, on);
}

} // namespace tessivar::settings
