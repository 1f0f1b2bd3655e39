/*
 * Pure helpers for Wake-on-LAN: the French message for each result, MAC normalisation and
 * validation, an IPv4 syntax check, and magic-packet construction. magicPacket depends on
 * isValidMac, so lower-case or dash-separated input gives an empty packet unless it goes through
 * normalizeMac first.
 */
#include "wake_on_lan.h"

#include <QRegularExpression>

namespace tessivar::network {

QString wolMessage(WolResult result) {
    switch (result) {
    case WolResult::sent:
        return QStringLiteral(
            "Paquet WoL envoyé — la machine devrait démarrer dans quelques secondes.");
    case WolResult::missingMac:
        return QStringLiteral("Adresse MAC manquante. Configurez-la dans les réglages du serveur.");
    case WolResult::invalidMac:
        return QStringLiteral("Adresse MAC invalide. Le format attendu est XX:XX:XX:XX:XX:XX.");
    case WolResult::invalidIp:
        return QStringLiteral("Adresse de diffusion invalide. Vérifiez le champ « Adresse "
                              "broadcast » du serveur.");
    case WolResult::error:
        return QStringLiteral(
            "Erreur lors de l'envoi du paquet WoL. Vérifiez les permissions réseau.");
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast.
    return {};
}

QString normalizeMac(const QString &mac) {
    return mac.trimmed().replace(QLatin1Char('-'), QLatin1Char(':')).toUpper();
}

bool isValidMac(const QString &mac) {
    // \A and \z anchor the whole string, so a trailing newline is rejected; only upper-case hex
    // digits pass.
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9A-F]{2}(:[0-9A-F]{2}){5}\\z"));
    return pattern.match(mac).hasMatch();
}

bool isValidIpv4(const QString &address) {
    // "1.2.3." also splits into four parts, with an empty last part that the check below rejects.
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // Digits only, and few enough that the value cannot wrap.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        // At most three digits keeps toInt below 1000, so "256" fails here while "007" passes as
        // 7.
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

QByteArray magicPacket(const QString &mac) {
    if (!isValidMac(mac))
        return {};
    QByteArray address;
    // After validation each pair is two hex digits, e.g. "0A" becomes byte 0x0A, for six bytes in
    // all.
    for (const QString &pair : mac.split(QLatin1Char(':')))
        address.append(char(pair.toUInt(nullptr, 16)));
    QByteArray packet(6, char(0xFF));
    for (int i = 0; i < 16; ++i)
        packet.append(address);
    return packet;
}

} // namespace tessivar::network
