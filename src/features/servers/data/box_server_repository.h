#pragma once

#include "core/platform/secret_store.h"
#include "core/storage/box.h"
#include "features/servers/domain/server_repository.h"

#include <memory>

namespace tessivar::servers {

// Server records in the "servers" box; secrets in the platform's secret store.
class BoxServerRepository : public ServerRepository {
public:
    BoxServerRepository(storage::Box *box, std::shared_ptr<platform::SecretStore> secrets);

    [[nodiscard]] async::Subscription watchAll(ListHandler onList, ErrorHandler onError) override;
    QCoro::Task<void> upsert(Server server) override;
    QCoro::Task<void> remove(QString id) override;
    QCoro::Task<std::optional<QString>> getSecret(QString id, SecretKind kind) override;
    QCoro::Task<void> setSecret(QString id, SecretKind kind, QString value) override;
    QCoro::Task<void> deleteSecrets(QString id) override;

    // Every stored server, sorted by lower-cased label (UTF-16 code units, no collation).
    QList<Server> readAll() const;
    static QString secretKey(const QString &id, SecretKind kind);

private:
    storage::Box *m_box;
    std::shared_ptr<platform::SecretStore> m_secrets;
};

} // namespace tessivar::servers
