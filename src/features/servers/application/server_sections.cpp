#include "server_sections.h"

#include <QHash>

#include <algorithm>

namespace tessivar::servers {

namespace {

bool containsLower(const QString &field, const QString &loweredQuery) {
    return field.toLower().contains(loweredQuery);
}

bool matchesLowered(const Server &server, const QString &q) {
    if (containsLower(server.label, q) || containsLower(server.host, q) ||
        containsLower(server.username, q))
        return true;
    if (server.group && containsLower(*server.group, q))
        return true;
    return std::any_of(server.tags.cbegin(), server.tags.cend(),
                       [&](const QString &tag) { return containsLower(tag, q); });
}

} // namespace

bool serverMatchesQuery(const Server &server, const QString &query) {
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || matchesLowered(server, q);
}

bool serverComesBefore(const Server &a, const Server &b) {
    if (a.lastConnectedAt && b.lastConnectedAt)
        return *a.lastConnectedAt > *b.lastConnectedAt;
    if (a.lastConnectedAt || b.lastConnectedAt)
        return bool(a.lastConnectedAt);
    // QString's ordering compares UTF-16 code units, with no locale collation.
    return a.label.toLower() < b.label.toLower();
}

bool groupComesBefore(const QString &a, const QString &b) {
    if (a.isEmpty() || b.isEmpty())
        return !a.isEmpty() && b.isEmpty();
    return a.toLower() < b.toLower();
}

QList<ServerSection> filterServers(const QList<Server> &servers, const QString &query) {
    const QString q = query.trimmed().toLower();
    QList<ServerSection> sections;
    QHash<QString, qsizetype> indexOfGroup;
    for (const Server &server : servers) {
        if (!q.isEmpty() && !matchesLowered(server, q))
            continue;
        const QString group = server.group.value_or(QString());
        auto it = indexOfGroup.constFind(group);
        if (it == indexOfGroup.cend()) {
            it = indexOfGroup.insert(group, sections.size());
            sections.append(ServerSection{group, {}});
        }
        sections[*it].servers.append(server);
    }
    for (ServerSection &section : sections)
        std::stable_sort(section.servers.begin(), section.servers.end(), serverComesBefore);
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ServerSection &a, const ServerSection &b) {
                         return groupComesBefore(a.group, b.group);
                     });
    return sections;
}

QString sectionHeaderText(const QString &group) {
    return QStringLiteral("// ") + (group.isEmpty() ? QStringLiteral("Non groupé") : group);
}

QString statusPillText(const Server &server, bool connected) {
    if (connected)
        return QStringLiteral("Connecté");
    return server.macAddress ? QStringLiteral("WoL") : QStringLiteral("SSH");
}

QString deleteDialogBody(const QString &label) {
    return QStringLiteral("La configuration de « ") + label +
           QStringLiteral(" » sera définitivement supprimée.");
}

QString deletedMessage(const QString &label) {
    return QStringLiteral("« ") + label + QStringLiteral(" » supprimé");
}

} // namespace tessivar::servers
