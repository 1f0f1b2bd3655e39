/*
 * Implements the server profile helpers: the auth-type name, the case-insensitive label order, the
 * connection string and the field-by-field copy with changes. copyWith starts from a full copy of
 * the record and overwrites only the fields whose change is set.
 */
#include "server.h"

#include <algorithm>

namespace tessivar::servers {

// Any value other than privateKey maps to "password".
QString authTypeName(AuthType type) {
    return type == AuthType::privateKey ? QStringLiteral("privateKey") : QStringLiteral("password");
}

// ASCII text is compared without lower-cased copies; the result is the same.
bool labelLess(QStringView a, QStringView b) {
    // A non-ASCII character on either side switches to full Unicode lower-casing of both copies.
    if (!QtPrivate::isAscii(a) || !QtPrivate::isAscii(b))
        return a.toString().toLower() < b.toString().toLower();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        // Only A–Z are folded. For example, 'B' (0x42) becomes 'b' (0x62), so "Beta" sorts after
        // "alpha".
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return x < y;
    }
    // On an equal prefix the shorter label sorts first, e.g. "web" before "Web1".
    return a.size() < b.size();
}

QString Server::connectionString() const {
    return username + QLatin1Char('@') + host + QLatin1Char(':') + QString::number(port);
}

Server Server::copyWith(const ServerChanges &c) const {
    Server s = *this;
    // The field is overwritten only when the change is engaged. An optional field such as group
    // can therefore be set through this path but never reset to empty.
    auto take = [](auto &field, const auto &change) {
        if (change)
            field = *change;
    };
    // id has no entry in ServerChanges, so every copy keeps the original id.
    take(s.label, c.label);
    take(s.color, c.color);
    take(s.host, c.host);
    take(s.port, c.port);
    take(s.username, c.username);
    take(s.authType, c.authType);
    take(s.group, c.group);
    take(s.tags, c.tags);
    take(s.macAddress, c.macAddress);
    take(s.broadcastAddress, c.broadcastAddress);
    take(s.vncHost, c.vncHost);
    take(s.vncPort, c.vncPort);
    take(s.notes, c.notes);
    take(s.createdAt, c.createdAt);
    take(s.updatedAt, c.updatedAt);
    take(s.lastConnectedAt, c.lastConnectedAt);
    return s;
}

} // namespace tessivar::servers
