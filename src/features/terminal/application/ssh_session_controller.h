#pragma once

#include "core/async/subscription.h"
#include "core/state/state_holder.h"
#include "core/time/local_date_time.h"
#include "features/servers/domain/server.h"
#include "features/servers/domain/server_repository.h"
#include "features/terminal/domain/key_sequences.h"
#include "features/terminal/domain/known_hosts.h"
#include "features/terminal/domain/ssh_transport.h"
#include "features/terminal/domain/terminal_io.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tessivar::terminal {

enum class SshSessionStatus { idle, connecting, connected, error, closed };

// The one session's state, immutable.
struct SshSessionState {
    SshSessionStatus status = SshSessionStatus::idle;
    std::optional<QString> errorMessage;
    std::optional<LocalDateTime> connectedAt;

    // Another status; message and connection time kept.
    SshSessionState copyWith(SshSessionStatus newStatus) const {
        return {newStatus, errorMessage, connectedAt};
    }
    bool operator==(const SshSessionState &) const = default;
};

using SshTransportFactory = std::function<std::shared_ptr<SshTransport>()>;
using TerminalFactory = std::function<std::unique_ptr<TerminalIo>()>;

// Owns the application's one SSH session: its terminal, transport, shell and state.
class SshSessionController : public state::StateHolder<SshSessionState> {
public:
    SshSessionController(std::shared_ptr<servers::ServerRepository> repository,
                         SshTransportFactory transportFactory,
                         std::shared_ptr<KnownHostsStore> knownHosts,
                         TerminalFactory terminalFactory);
    ~SshSessionController() override;

    // Ignored while an attempt is under way. Without a verifier the last one is kept.
    QCoro::Task<void> connect(servers::Server server, HostKeyVerifier verifyHostKey = {});
    // Connects again to the last server with the last verifier; nothing without one.
    QCoro::Task<void> reconnect();
    // Ends the connection, or the attempt under way (whose result is then discarded).
    QCoro::Task<void> disconnect();
    // The end of the controller: no listener is told of anything afterwards.
    void dispose();

    void sendKey(TermKey key);
    // The control character of the text, or the text itself when it has none.
    void sendCtrl(const QString &text);

    // The authenticated client, for the file browser; nullptr without one.
    ssh::SshClient *client() const;
    TerminalIo &terminal();
    const std::optional<servers::Server> &server() const { return m_server; }

private:
    void publish(SshSessionState state);
    QCoro::Task<void> releaseTransport();
    QCoro::Task<void> teardownSession();
    void bindSession();
    void handleRemoteClose();
    void onTerminalOutput(const QString &text);
    void onTerminalResize(int columns, int rows, int cellWidth, int cellHeight);
    void sendRaw(const QString &text);
    QCoro::Task<void> touchLastConnected(servers::Server server, LocalDateTime time);
    static QCoro::Task<void> watchDone(std::weak_ptr<bool> alive, SshSessionController *self,
                                       std::shared_ptr<SshShellSession> session);

    std::shared_ptr<servers::ServerRepository> m_repository;
    SshTransportFactory m_transportFactory;
    std::shared_ptr<KnownHostsStore> m_knownHosts;
    TerminalFactory m_terminalFactory;
    std::shared_ptr<SshTransport> m_transport;
    std::shared_ptr<SshShellSession> m_session;
    std::optional<servers::Server> m_server;
    HostKeyVerifier m_hostKeyVerifier;
    async::Subscription m_stdoutSub;
    async::Subscription m_stderrSub;
    std::unique_ptr<TerminalIo> m_terminal;
    // Counts attempts and disconnects: an attempt whose number is no longer current was
    // ended by a disconnect and its result is discarded.
    int m_generation = 0;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tessivar::terminal
