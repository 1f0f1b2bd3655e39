#pragma once

#include "core/time/local_date_time.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tessivar::servers {

enum class AuthType { password, privateKey };
enum class SecretKind { password, privateKey, passphrase };

QString authTypeName(AuthType type);

// The order of server labels and group names: lower-cased, then by UTF-16 code units.
bool labelLess(QStringView a, QStringView b);

// Fields a copy replaces; those left empty keep their current value.
struct ServerChanges;

// A saved server profile. Secrets are never part of it.
struct Server {
    QString id;
    QString label;
    std::uint32_t color = 0;
    QString host;
    int port = 22;
    QString username;
    AuthType authType = AuthType::password;
    std::optional<QString> group;
    QStringList tags;
    std::optional<QString> macAddress;
    std::optional<QString> broadcastAddress;
    std::optional<QString> vncHost;
    std::optional<int> vncPort;
    std::optional<QString> notes;
    LocalDateTime createdAt;
    LocalDateTime updatedAt;
    std::optional<LocalDateTime> lastConnectedAt;

    // user@host:port, copied as stored.
    QString connectionString() const;
    Server copyWith(const ServerChanges &changes) const;

    bool operator==(const Server &) const = default;
};

struct ServerChanges {
    std::optional<QString> label = std::nullopt;
    std::optional<std::uint32_t> color = std::nullopt;
    std::optional<QString> host = std::nullopt;
    std::optional<int> port = std::nullopt;
    std::optional<QString> username = std::nullopt;
    std::optional<AuthType> authType = std::nullopt;
    std::optional<QString> group = std::nullopt;
    std::optional<QStringList> tags = std::nullopt;
    std::optional<QString> macAddress = std::nullopt;
    std::optional<QString> broadcastAddress = std::nullopt;
    std::optional<QString> vncHost = std::nullopt;
    std::optional<int> vncPort = std::nullopt;
    std::optional<QString> notes = std::nullopt;
    std::optional<LocalDateTime> createdAt = std::nullopt;
    std::optional<LocalDateTime> updatedAt = std::nullopt;
    std::optional<LocalDateTime> lastConnectedAt = std::nullopt;
};

} // namespace tessivar::servers
