#pragma once

#include "features/servers/domain/server_repository.h"

#include <QMap>

#include <stdexcept>

namespace tessivar::test {

// Servers and secrets in memory, for tests of what sits above the repository.
class FakeServerRepository : public servers::ServerRepository {
public:
    async::Subscription watchAll(ListHandler onList, ErrorHandler) override {
        const int key = m_next++;
        m_listeners.insert(key, onList);
        onList(servers.values());
        return async::Subscription([this, key] { m_listeners.remove(key); });
    }
    QCoro::Task<void> upsert(servers::Server server) override {
        ++upserts;
        if (failUpsert)
            throw std::runtime_error("disk full");
        servers.insert(server.id, server);
        notify();
        co_return;
    }
    QCoro::Task<void> remove(QString id) override {
        servers.remove(id);
        notify();
        co_return;
    }
    QCoro::Task<std::optional<QString>> getSecret(QString id, servers::SecretKind kind) override {
        const auto key = qMakePair(id, int(kind));
        if (!secrets.contains(key))
            co_return std::nullopt;
        co_return secrets.value(key);
    }
    QCoro::Task<void> setSecret(QString id, servers::SecretKind kind, QString value) override {
        secrets.insert(qMakePair(id, int(kind)), value);
        co_return;
    }
    QCoro::Task<void> deleteSecrets(QString id) override {
        for (int k = 0; k < 3; ++k)
            secrets.remove(qMakePair(id, k));
        co_return;
    }

    void setSecretNow(const QString &id, servers::SecretKind kind, const QString &value) {
        secrets.insert(qMakePair(id, int(kind)), value);
    }

    QMap<QString, servers::Server> servers;
    QMap<QPair<QString, int>, QString> secrets;
    int upserts = 0;
    bool failUpsert = false;

private:
    void notify() {
        const auto listeners = m_listeners;
        for (const auto &l : listeners)
            l(servers.values());
    }
    QMap<int, ListHandler> m_listeners;
    int m_next = 0;
};

} // namespace tessivar::test
