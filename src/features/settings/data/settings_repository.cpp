#include "settings_repository.h"

#include <algorithm>
#include <functional>

namespace tessivar::settings {

namespace {
const QString kGreenIntensity = QStringLiteral("greenIntensity");
const QString kFontSize = QStringLiteral("fontSize");
const QString kFont = QStringLiteral("font");
const QString kDensity = QStringLiteral("density");
const QString kLockOnBackground = QStringLiteral("lockOnBackground");

[[noreturn]] void wrongKind(const QString &key, const QString &expected,
                            const storage::BoxValue &found) {
    throw SettingsTypeError(QStringLiteral("Le réglage « %1 » doit être un %2, pas un %3.")
                                .arg(key, expected, found.kindName())
                                .toStdString());
}
} // namespace

std::size_t qHash(const TerminalPrefs &p, std::size_t) {
    return std::hash<double>{}(p.greenIntensity) ^ std::hash<double>{}(p.fontSize) ^
           std::hash<int>{}(int(p.font)) ^ std::hash<double>{}(p.density);
}

double SettingsRepository::readReal(const QString &key, double fallback) const {
    const auto v = m_box->get(key);
    if (!v || v->isNull())
        return fallback;
    if (!v->isReal())
        wrongKind(key, QStringLiteral("réel"), *v);
    return v->toReal();
}

TerminalPrefs SettingsRepository::readTerminalPrefs() const {
    TerminalPrefs prefs;
    prefs.greenIntensity = readReal(kGreenIntensity, 0.7);
    prefs.fontSize = readReal(kFontSize, 14.0);
    const auto font = m_box->get(kFont);
    if (font && !font->isNull()) {
        if (!font->isInt())
            wrongKind(kFont, QStringLiteral("entier"), *font);
        prefs.font = TerminalFont(std::clamp<std::int64_t>(font->toInt(), 0, 1));
    }
    prefs.density = readReal(kDensity, 1.0);
    return prefs;
}

QCoro::Task<void> SettingsRepository::saveTerminalPrefs(TerminalPrefs prefs) {
    co_await m_box->put(kGreenIntensity, prefs.greenIntensity);
    co_await m_box->put(kFontSize, prefs.fontSize);
    co_await m_box->put(kFont, int(prefs.font));
    co_await m_box->put(kDensity, prefs.density);
}

bool SettingsRepository::readLockOnBackground() const {
    const auto v = m_box->get(kLockOnBackground);
    if (!v || v->isNull())
        return false;
    if (!v->isBool())
        wrongKind(kLockOnBackground, QStringLiteral("booléen"), *v);
    return v->toBool();
}

QCoro::Task<void> SettingsRepository::saveLockOnBackground(bool on) {
    co_await m_box->put(kLockOnBackground, on);
}

} // namespace tessivar::settings
