#pragma once

#include "core/async/subscription.h"
#include "server.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace tessivar::servers {

// The only access to saved servers and their secrets.
class ServerRepository {
public:
    using ListHandler = std::function<void(const QList<Server> &)>;
    using ErrorHandler = std::function<void(std::exception_ptr)>;

    virtual ~ServerRepository() = default;

    // Emits the sorted list at once, then again after every change of the stored servers.
    // A failed first read delivers the error and ends the stream; a failed later read
    // delivers the error and keeps it open.
    [[nodiscard]] virtual async::Subscription watchAll(ListHandler onList,
                                                       ErrorHandler onError) = 0;
    virtual QCoro::Task<void> upsert(Server server) = 0;
    // Removes the record, then its secrets.
    virtual QCoro::Task<void> remove(QString id) = 0;
    virtual QCoro::Task<std::optional<QString>> getSecret(QString id, SecretKind kind) = 0;
    virtual QCoro::Task<void> setSecret(QString id, SecretKind kind, QString value) = 0;
    virtual QCoro::Task<void> deleteSecrets(QString id) = 0;
};

} // namespace tessivar::servers
