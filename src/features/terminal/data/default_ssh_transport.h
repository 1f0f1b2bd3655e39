/*
 * DefaultSshShellSession forwards each call to the ssh::SshShell it owns. DefaultSshTransport
 * keeps the client options given at construction, the client once authenticated and, during
 * authentication, a raw pointer to it so that dispose can abort the attempt. The session
 * controller uses one transport per attempt, and disposing it leaves m_disposed set for good.
 */
#pragma once

#include "features/terminal/domain/ssh_transport.h"
#include "features/terminal/ssh/ssh_client.h"

#include <memory>

namespace tessivar::terminal {

// A shell of the SSH client component behind SshShellSession.
class DefaultSshShellSession : public SshShellSession {
public:
    explicit DefaultSshShellSession(std::unique_ptr<ssh::SshShell> shell)
        : m_shell(std::move(shell)) {}
    void write(const QByteArray &bytes) override { m_shell->write(bytes); }
    void resize(int columns, int rows) override { m_shell->resize(columns, rows); }
    async::Subscription onStdout(ChunkHandler handler) override {
        return m_shell->onStdout(std::move(handler));
    }
    async::Subscription onStderr(ChunkHandler handler) override {
        return m_shell->onStderr(std::move(handler));
    }
    QCoro::Task<void> done() override { return m_shell->done(); }
    void close() override { m_shell->close(); }

private:
    std::unique_ptr<ssh::SshShell> m_shell;
};

// Turns a saved server and its secrets into an authenticated connection with a shell.
class DefaultSshTransport : public SshTransport {
public:
    explicit DefaultSshTransport(ssh::SshClientOptions options = {}) : m_options(options) {}
    ~DefaultSshTransport() override;

    QCoro::Task<std::unique_ptr<SshShellSession>>
    connect(servers::Server server, std::shared_ptr<servers::ServerRepository> repository, int rows,
            std::shared_ptr<KnownHostsStore> knownHosts, HostKeyVerifier verifier,
            int columns) override;
    QCoro::Task<void> dispose() override;
    // nullptr before authentication completes and after dispose.
    ssh::SshClient *client() const override { return m_client.get(); }

private:
    QCoro::Task<std::unique_ptr<ssh::SshClient>>
    buildClient(std::unique_ptr<ssh::SshSocket> socket, servers::Server server,
                std::shared_ptr<servers::ServerRepository> repository,
                std::shared_ptr<KnownHostsStore> knownHosts, HostKeyVerifier verifier);

    ssh::SshClientOptions m_options;
    std::shared_ptr<ssh::SshClient> m_client;
    // The client while it authenticates, so that dispose() can end the attempt.
    ssh::SshClient *m_attempt = nullptr;
    bool m_disposed = false;
};

} // namespace tessivar::terminal
