/*
 * Turns a saved server into an authenticated shell in four steps: a socket, a client authenticated
 * by password or by private key, waiting for authentication, and an xterm-256color shell. Every
 * failure is rethrown as SshConnectException with a French message. dispose ends an authentication
 * under way through m_attempt and m_disposed, and closes the client.
 */
#include "default_ssh_transport.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace tessivar::terminal {

using servers::SecretKind;

namespace {

QString unreachable(const servers::Server &server) {
    return QStringLiteral("Hôte injoignable : impossible de joindre %1:%2.")
        .arg(server.host)
        .arg(server.port);
}

QString messageFor(const ssh::SshError &e) {
    switch (e.kind()) {
    case ssh::SshError::Kind::hostKeyRejected:
        return QStringLiteral("Clé d'hôte non approuvée : connexion refusée.");
    case ssh::SshError::Kind::authenticationRefused:
        return QStringLiteral("Authentification refusée : identifiants ou clé invalides.");
    case ssh::SshError::Kind::aborted:
    case ssh::SshError::Kind::closed:
        return QStringLiteral("Connexion interrompue pendant l'authentification : ") + e.text();
    // Protocol errors take the generic message with what().
    case ssh::SshError::Kind::protocol:
        break;
    }
    return QStringLiteral("Échec de la connexion SSH : ") + QString::fromUtf8(e.what());
}

} // namespace

DefaultSshTransport::~DefaultSshTransport() = default;

QCoro::Task<std::unique_ptr<ssh::SshClient>>
DefaultSshTransport::buildClient(std::unique_ptr<ssh::SshSocket> socket, servers::Server server,
                                 std::shared_ptr<servers::ServerRepository> repository,
                                 std::shared_ptr<KnownHostsStore> knownHosts,
                                 HostKeyVerifier verifier) {
    // Plain captures only: g++ 12 destroys init-captures of lambdas in coroutines twice.
    const QString host = server.host;
    const int port = server.port;
    // Each host-key check looks the key up in the store and asks the verifier only when it doesn't
    // match.
    ssh::HostKeyCheck check = [host, port, knownHosts,
                               verifier](QString algorithm, QByteArray md5) -> QCoro::Task<bool> {
        co_return co_await resolveHostKeyTrust(host, port, algorithm, md5, *knownHosts, verifier);
    };
    if (server.authType == servers::AuthType::password) {
        const std::optional<QString> password =
            co_await repository->getSecret(server.id, SecretKind::password);
        // A missing or empty password fails before anything is sent to the server.
        if (!password || password->isEmpty())
            throw SshConnectException(
                QStringLiteral("Aucun mot de passe enregistré pour ce serveur."));
        const QString secret = *password;
        ssh::PasswordSupplier supplier = [secret] { return secret; };
        co_return std::make_unique<ssh::SshClient>(std::move(socket), server.username, check,
                                                   supplier, m_options);
    }
    const std::optional<QString> key =
        co_await repository->getSecret(server.id, SecretKind::privateKey);
    if (!key || key->isEmpty())
        throw SshConnectException(QStringLiteral("Aucune clé privée enregistrée pour ce serveur."));
    // The passphrase may be absent and is passed on as it is.
    const std::optional<QString> passphrase =
        co_await repository->getSecret(server.id, SecretKind::passphrase);
    // Decrypting a protected key runs its key derivation, a noticeable pause: off the UI thread.
    const QString pem = normalizePem(*key);
    // A named future: awaiting the temporary returned by run() frees it under QCoro's feet.
    QFuture<std::shared_ptr<ssh::SshKeyPairs>> parsing =
        QtConcurrent::run([pem, passphrase]() -> std::shared_ptr<ssh::SshKeyPairs> {
            try {
                return std::make_shared<ssh::SshKeyPairs>(
                    ssh::SshKeyPairs::fromPem(pem, passphrase));
            } catch (...) {
                return nullptr;
            }
        });
    const std::shared_ptr<ssh::SshKeyPairs> pairs = co_await parsing;
    if (!pairs)
        throw SshConnectException(QStringLiteral("Clé privée invalide ou passphrase incorrecte."));
    co_return std::make_unique<ssh::SshClient>(std::move(socket), server.username, check, pairs,
                                               m_options);
}

QCoro::Task<std::unique_ptr<SshShellSession>> DefaultSshTransport::connect(
    servers::Server server, std::shared_ptr<servers::ServerRepository> repository, int rows,
    std::shared_ptr<KnownHostsStore> knownHosts, HostKeyVerifier verifier, int columns) {
    // Without a store, trust granted here is lost with this call.
    if (!knownHosts)
        knownHosts = std::make_shared<InMemoryKnownHostsStore>();

    std::unique_ptr<ssh::SshSocket> socket;
    bool reached = true;
    try {
        socket = co_await ssh::SshSocket::connect(server.host, server.port);
    } catch (...) {
        reached = false;
    }
    if (!reached)
        throw SshConnectException(unreachable(server));

    std::unique_ptr<ssh::SshClient> client;
    std::optional<QString> failure;
    try {
        client = co_await buildClient(std::move(socket), server, repository, knownHosts, verifier);
        // Published before any await so dispose can abort the client; a dispose already done
        // before this point is caught by the m_disposed check.
        m_attempt = client.get();
        if (m_disposed)
            client->abort();
        co_await client->authenticated();
    } catch (const SshConnectException &e) {
        failure = e.message;
    } catch (const ssh::SshError &e) {
        failure = messageFor(e);
    } catch (const std::exception &e) {
        failure = QStringLiteral("Échec de la connexion : ") + QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Échec de la connexion : erreur inconnue");
    }
    // Cleared on every path, before dispose could abort a client that no longer authenticates.
    m_attempt = nullptr;
    // A dispose during a successful authentication still counts as a failure.
    if (!failure && m_disposed)
        failure = QStringLiteral("Connexion interrompue pendant l'authentification : ") +
                  QStringLiteral("connexion fermée");
    if (failure) {
        // Drops the client, and the socket it runs on, before reporting.
        client.reset();
        throw SshConnectException(*failure);
    }
    m_client = std::move(client);

    std::unique_ptr<ssh::SshShell> shell;
    try {
        // Sizes below 1 fall back to 80 columns and 24 rows.
        shell = co_await m_client->openShell(QStringLiteral("xterm-256color"),
                                             columns < 1 ? 80 : columns, rows < 1 ? 24 : rows);
    } catch (const std::exception &e) {
        failure =
            QStringLiteral("Impossible d'ouvrir le shell distant : ") + QString::fromUtf8(e.what());
    }
    if (failure) {
        // Closed before reporting, so client() is null afterwards.
        auto dropped = std::exchange(m_client, {});
        co_await dropped->close();
        throw SshConnectException(*failure);
    }
    co_return std::make_unique<DefaultSshShellSession>(std::move(shell));
}

QCoro::Task<void> DefaultSshTransport::dispose() {
    // An attempt under way ends now; its connect() then fails.
    m_disposed = true;
    if (m_attempt)
        m_attempt->abort();
    if (auto client = std::exchange(m_client, {}))
        co_await client->close();
}

} // namespace tessivar::terminal
