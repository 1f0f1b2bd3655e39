#pragma once

#include "features/servers/domain/server.h"

#include <QList>
#include <QString>

namespace tessivar::servers {

// One section of the servers list: a group name ("" for no group) and its servers.
struct ServerSection {
    QString group;
    QList<Server> servers;
    bool operator==(const ServerSection &) const = default;
};

// True when the trimmed, lower-cased query is empty or a substring of the lower-cased
// label, host, username, group or one of the tags.
bool serverMatchesQuery(const Server &server, const QString &query);

// Named groups by lower-cased name, the unnamed group last.
bool groupComesBefore(const QString &a, const QString &b);

// The list as the servers screen shows it: filtered by the query, split by group,
// groups and servers ordered. Only non-empty sections appear.
QList<ServerSection> filterServers(const QList<Server> &servers, const QString &query);

// Texts the servers screen shows for these rules.
QString sectionHeaderText(const QString &group);
QString statusPillText(const Server &server, bool connected);
QString deleteDialogBody(const QString &label);
QString deletedMessage(const QString &label);

} // namespace tessivar::servers
