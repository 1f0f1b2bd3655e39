#pragma once

#include "core/async/subscription.h"
#include "features/servers/domain/server.h"
#include "features/servers/domain/server_repository.h"
#include "features/terminal/domain/known_hosts.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tessivar::ssh {
class SshClient;
}

namespace tessivar::terminal {

// A failure to connect, with one French sentence for the user.
class SshConnectException : public std::runtime_error {
public:
    explicit SshConnectException(const QString &message)
        : std::runtime_error(QStringLiteral("SshConnectException: %1").arg(message).toStdString()),
          message(message) {}
    QString message;
};

// An open remote shell.
class SshShellSession {
public:
    using ChunkHandler = std::function<void(const QByteArray &)>;
    virtual ~SshShellSession() = default;
    virtual void write(const QByteArray &bytes) = 0;
    virtual void resize(int columns, int rows) = 0;
    // The output and error-output streams, as byte chunks. (stdout and stderr are macros in
    // C++, hence the names.)
    [[nodiscard]] virtual async::Subscription onStdout(ChunkHandler handler) = 0;
    [[nodiscard]] virtual async::Subscription onStderr(ChunkHandler handler) = 0;
    // Completes when the remote side closes the shell channel.
    virtual QCoro::Task<void> done() = 0;
    virtual void close() = 0;
};

// One connection attempt and the connection that follows it.
class SshTransport {
public:
    virtual ~SshTransport() = default;
    // Fails with SshConnectException only.
    virtual QCoro::Task<std::unique_ptr<SshShellSession>>
    connect(servers::Server server, std::shared_ptr<servers::ServerRepository> repository, int rows,
            std::shared_ptr<KnownHostsStore> knownHosts, HostKeyVerifier verifier, int columns) = 0;
    // Closes the client if any; safe to call more than once.
    virtual QCoro::Task<void> dispose() = 0;
    // The authenticated client, or nullptr.
    virtual ssh::SshClient *client() const = 0;
};

// Rewrites a pasted private key as a clean PEM block (see the .cpp).
QString normalizePem(const QString &text);

} // namespace tessivar::terminal
