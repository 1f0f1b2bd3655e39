/*
 * Server records are stored as maps in a storage box keyed by server id, and secrets are kept in
 * the secret store under keys built from the id and the secret kind. watchAll rereads and resorts
 * the whole box on every box event. Removal deletes the record first and its secrets afterwards.
 */
#include "box_server_repository.h"

#include "server_mapper.h"

#include <algorithm>

namespace tessivar::servers {

BoxServerRepository::BoxServerRepository(storage::Box *box,
                                         std::shared_ptr<platform::SecretStore> secrets)
    : m_box(box), m_secrets(std::move(secrets)) {}

QString BoxServerRepository::secretKey(const QString &id, SecretKind kind) {
    // The suffix is chosen by the enum's integer value, so this array must follow SecretKind's
    // declaration order; e.g. id "abc" with passphrase gives "srv_abc_passphrase".
    static const char *const suffix[] = {"_password", "_privateKey", "_passphrase"};
    return QStringLiteral("srv_") + id + QLatin1String(suffix[int(kind)]);
}

QList<Server> BoxServerRepository::readAll() const {
    QList<Server> servers;
    for (const storage::BoxValue &value : m_box->values()) {
        // Non-map values are skipped, while a malformed map makes serverFromMap throw and aborts
        // the whole read.
        if (value.isMap())
            servers.append(serverFromMap(value));
    }
    std::sort(servers.begin(), servers.end(),
              [](const Server &a, const Server &b) { return labelLess(a.label, b.label); });
    return servers;
}

async::Subscription BoxServerRepository::watchAll(ListHandler onList, ErrorHandler onError) {
    try {
        onList(readAll());
    } catch (...) {
        onError(std::current_exception());
        return {}; // the stream ends with its first error
    }
    // Each box event triggers a full reread, and the event itself is ignored. Errors after the
    // first list reach onError but do not end the watch.
    return m_box->watch([this, onList, onError](const storage::BoxEvent &) {
        try {
            onList(readAll());
        } catch (...) {
            onError(std::current_exception());
        }
    });
}

QCoro::Task<void> BoxServerRepository::upsert(Server server) {
    const QString id = server.id;
    co_await m_box->put(id, toMap(server));
}

QCoro::Task<void> BoxServerRepository::remove(QString id) {
    // If removing the record throws, the secrets are left in place.
    co_await m_box->remove(id);
    co_await deleteSecrets(id);
}

QCoro::Task<std::optional<QString>> BoxServerRepository::getSecret(QString id, SecretKind kind) {
    co_return co_await m_secrets->read(secretKey(id, kind));
}

QCoro::Task<void> BoxServerRepository::setSecret(QString id, SecretKind kind, QString value) {
    co_await m_secrets->write(secretKey(id, kind), std::move(value));
}

QCoro::Task<void> BoxServerRepository::deleteSecrets(QString id) {
    for (SecretKind kind : {SecretKind::password, SecretKind::privateKey, SecretKind::passphrase})
        co_await m_secrets->remove(secretKey(id, kind));
}

} // namespace tessivar::servers
