/*
 * Converts between stored Server records and the editable form: it fills the form from a record or
 * from defaults, validates the required fields and the port, builds the record to save, and writes
 * it and its secrets through the repository. Validation and buildServer read the port with the
 * same parser, so a port that passes validation is stored exactly as typed.
 */
#include "server_form.h"

#include <QUuid>

namespace tessivar::servers {

namespace {

// Optional fields are stored as absent rather than empty, so a group of "  " becomes nullopt.
std::optional<QString> blankToNull(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Decimal digits only (the field accepts nothing else); leading zeros are fine.
std::optional<int> readPort(const QString &text) {
    const QString t = text.trimmed();
    // Ten digits is the limit for the parse below; "9999999999" still exceeds INT32_MAX and is
    // rejected there instead of wrapping.
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = t.toLongLong(&ok);
    // Up to ten decimal digits always fit in qlonglong, and the INT32_MAX bound keeps the int cast
    // exact, e.g. "00022" gives 22.
    if (!ok || value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

} // namespace

QList<std::uint32_t> serverColorChoices() {
    return {0xFF22E36B, 0xFFF5A623, 0xFFFF5555, 0xFF7FD0FF, 0xFFC77DFF};
}

ServerFormInput formInputFor(const std::optional<Server> &server) {
    ServerFormInput in;
    in.port = QStringLiteral("22");
    in.broadcastAddress = QString::fromLatin1(defaultBroadcastAddress);
    in.color = defaultServerColor;
    if (!server)
        return in;
    in.label = server->label;
    in.host = server->host;
    in.port = QString::number(server->port);
    in.username = server->username;
    in.group = server->group.value_or(QString());
    in.tags = server->tags.join(QStringLiteral(", "));
    in.macAddress = server->macAddress.value_or(QString());
    in.broadcastAddress =
        server->broadcastAddress.value_or(QString::fromLatin1(defaultBroadcastAddress));
    in.notes = server->notes.value_or(QString());
    in.authType = server->authType;
    in.color = server->color;
    return in;
}

QStringList parseTags(const QString &text) {
    QStringList tags;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

QString validateRequired(const QString &text) {
    return text.trimmed().isEmpty() ? QStringLiteral("Requis") : QString();
}

QString validatePort(const QString &text) {
    const auto port = readPort(text);
    // "0" and "70000" parse but fall outside 1–65535; " 443 " passes because readPort trims.
    return port && *port >= 1 && *port <= 65535 ? QString() : QStringLiteral("Invalid");
}

ServerFormErrors validateServerForm(const ServerFormInput &input) {
    return {validateRequired(input.label), validateRequired(input.host), validatePort(input.port),
            validateRequired(input.username)};
}

Server buildServer(const ServerFormInput &input, const std::optional<Server> &editing,
                   const LocalDateTime &now, const QString &newId) {
    Server s;
    // Editing keeps the record's identity; newId is used only for a new server.
    s.id = editing ? editing->id : newId;
    s.label = input.label.trimmed();
    s.color = input.color;
    s.host = input.host.trimmed();
    // An unparsable port becomes 22. The 1–65535 range is checked only by validatePort, not here.
    s.port = readPort(input.port).value_or(22);
    s.username = input.username.trimmed();
    s.authType = input.authType;
    s.group = blankToNull(input.group);
    s.tags = parseTags(input.tags);
    s.macAddress = blankToNull(input.macAddress);
    // A cleared broadcast field is stored as absent, which formInputFor shows as the default
    // again.
    s.broadcastAddress = blankToNull(input.broadcastAddress);
    s.notes = blankToNull(input.notes);
    s.createdAt = editing ? editing->createdAt : now;
    s.updatedAt = now;
    s.lastConnectedAt = editing ? editing->lastConnectedAt : std::nullopt;
    return s;
}

QString newServerId() {
    // Qt draws version-4 UUIDs from the system's secure random source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QCoro::Task<void> saveServer(ServerRepository &repository, Server server, ServerFormInput input) {
    const QString id = server.id;
    co_await repository.upsert(std::move(server));
    // Secrets are written only after the record is stored. A password or key is written only for
    // its own auth type, and the other type's stored secret is left untouched.
    if (input.authType == AuthType::password && !input.password.isEmpty())
        co_await repository.setSecret(id, SecretKind::password, input.password);
    if (input.authType == AuthType::privateKey && !input.privateKey.isEmpty())
        co_await repository.setSecret(id, SecretKind::privateKey, input.privateKey);
    // The passphrase is stored whatever the auth type.
    if (!input.passphrase.isEmpty())
        co_await repository.setSecret(id, SecretKind::passphrase, input.passphrase);
}

QCoro::Task<ServerSecrets> loadServerSecrets(ServerRepository &repository, QString id) {
    ServerSecrets secrets;
    // Each read waits for the previous one; a secret that is not stored comes back as nullopt.
    secrets.password = co_await repository.getSecret(id, SecretKind::password);
    secrets.privateKey = co_await repository.getSecret(id, SecretKind::privateKey);
    secrets.passphrase = co_await repository.getSecret(id, SecretKind::passphrase);
    co_return secrets;
}

} // namespace tessivar::servers
