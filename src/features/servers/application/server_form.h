#pragma once

#include "features/servers/domain/server.h"
#include "features/servers/domain/server_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace tessivar::servers {

// What the server form holds, as typed.
struct ServerFormInput {
    QString label;
    QString host;
    QString port;
    QString username;
    QString group;
    QString tags;
    QString macAddress;
    QString broadcastAddress;
    QString notes;
    QString password;
    QString privateKey;
    QString passphrase;
    AuthType authType = AuthType::password;
    std::uint32_t color = 0;
};

// The messages shown under the fields after a save attempt; empty when valid.
struct ServerFormErrors {
    QString label;
    QString host;
    QString port;
    QString username;
    bool isValid() const {
        return label.isEmpty() && host.isEmpty() && port.isEmpty() && username.isEmpty();
    }
};

inline constexpr std::uint32_t defaultServerColor = 0xFF22E36B;
inline constexpr char defaultBroadcastAddress[] = "255.255.255.255";
// The five swatches of the colour picker, in display order.
QList<std::uint32_t> serverColorChoices();

// The form's initial values: the server's, or those of a new server.
ServerFormInput formInputFor(const std::optional<Server> &server);

// Comma-separated tags: trimmed, empty pieces dropped, order and duplicates kept.
QStringList parseTags(const QString &text);
// "Requis" when the trimmed text is empty.
QString validateRequired(const QString &text);
// "Invalid" unless the text is a decimal number from 1 to 65535.
QString validatePort(const QString &text);
ServerFormErrors validateServerForm(const ServerFormInput &input);

// The record the form saves: a new one (with newId and now as its creation time) or the
// edited one with its id, creation and last connection kept.
Server buildServer(const ServerFormInput &input, const std::optional<Server> &editing,
                   const LocalDateTime &now, const QString &newId);

// A random version-4 UUID in lower-case canonical text.
QString newServerId();

// Stores the record, then the secrets typed for its method and the passphrase, each after
// the previous. An empty secret field deletes nothing.
QCoro::Task<void> saveServer(ServerRepository &repository, Server server, ServerFormInput input);

// The stored secrets of a server, read one after the other.
struct ServerSecrets {
    std::optional<QString> password;
    std::optional<QString> privateKey;
    std::optional<QString> passphrase;
};
QCoro::Task<ServerSecrets> loadServerSecrets(ServerRepository &repository, QString id);

} // namespace tessivar::servers
