/*
 * Searches and groups servers for the servers screen. A lower-cased query is matched against each
 * server's text fields, and matches are placed into groups in first-seen order. Groups are then
 * sorted, named ones by label order and the ungrouped one last. Within each group, the most
 * recently connected servers come first, then the never-connected ones by label. Sorting works on
 * pointers into the input list, so each server is copied only once, into its section.
 */
#include "server_sections.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace tessivar::servers {

namespace {

// Whether the lower-cased field contains the (already lower-cased) query. ASCII text is
// compared in place, without building its lower-cased copy; the result is the same.
bool containsLower(QStringView field, const QString &q) {
    // Non-ASCII fields fall back to Qt's full lower-casing, which also folds letters outside A–Z.
    if (!QtPrivate::isAscii(field))
        return field.toString().toLower().contains(q);
    const qsizetype n = field.size();
    const qsizetype m = q.size();
    // Naive substring scan: for field "Web-01" and q "b-0", the match is found at i=2. An empty q
    // returns true at i=0.
    for (qsizetype i = 0; i + m <= n; ++i) {
        qsizetype j = 0;
        for (; j < m; ++j) {
            char16_t c = field[i + j].unicode();
            // Only the field's characters are folded, so an upper-case letter in q can never
            // match.
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != q[j].unicode())
                break;
        }
        if (j == m)
            return true;
    }
    return false;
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

struct Entry {
    const Server *server;
};

// Servers with a connection first, latest first; then the others by lower-cased label.
bool entryComesBefore(const Entry &a, const Entry &b) {
    const auto &x = a.server->lastConnectedAt;
    const auto &y = b.server->lastConnectedAt;
    // When both servers have connected, the later timestamp comes first.
    if (x && y)
        return *x > *y;
    // When exactly one has connected, that one comes first.
    if (x || y)
        return bool(x);
    return labelLess(a.server->label, b.server->label);
}

} // namespace

bool serverMatchesQuery(const Server &server, const QString &query) {
    const QString q = query.trimmed().toLower();
    return q.isEmpty() || matchesLowered(server, q);
}

bool groupComesBefore(const QString &a, const QString &b) {
    // Empty means ungrouped: a comes before b only when a is named and b is not. Two empty names
    // compare equal, which keeps the ordering strict.
    if (a.isEmpty() || b.isEmpty())
        return !a.isEmpty() && b.isEmpty();
    return labelLess(a, b);
}

QList<ServerSection> filterServers(const QList<Server> &servers, const QString &query) {
    const QString q = query.trimmed().toLower();
    struct Group {
        QString name;
        std::vector<Entry> entries;
    };
    std::vector<Group> groups;
    QHash<QString, std::size_t> indexOfGroup;
    for (const Server &server : servers) {
        if (!q.isEmpty() && !matchesLowered(server, q))
            continue;
        // An absent group is keyed as "", so it shares a section with any group whose name is
        // empty.
        const QString group = server.group.value_or(QString());
        auto it = indexOfGroup.constFind(group);
        if (it == indexOfGroup.cend()) {
            // The hash maps each name to its index in groups, and each server is appended to its
            // group in input order.
            it = indexOfGroup.insert(group, groups.size());
            groups.push_back(Group{group, {}});
        }
        // The pointer stays valid because servers is const and outlives this call.
        groups[*it].entries.push_back(Entry{&server});
    }
    std::sort(groups.begin(), groups.end(),
              [](const Group &a, const Group &b) { return groupComesBefore(a.name, b.name); });
    QList<ServerSection> sections;
    sections.reserve(qsizetype(groups.size()));
    for (Group &group : groups) {
        // std::sort is not stable, so two never-connected servers with equal labels can come out
        // in either order.
        std::sort(group.entries.begin(), group.entries.end(), entryComesBefore);
        ServerSection section{group.name, {}};
        section.servers.reserve(qsizetype(group.entries.size()));
        for (const Entry &entry : group.entries)
            section.servers.append(*entry.server);
        sections.append(std::move(section));
    }
    return sections;
}

QString sectionHeaderText(const QString &group) {
    return QStringLiteral("// ") + (group.isEmpty() ? QStringLiteral("Non groupé") : group);
}

QString statusPillText(const Server &server, bool connected) {
    if (connected)
        return QStringLiteral("Connecté");
    // A stored MAC address marks the server as wakeable.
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
