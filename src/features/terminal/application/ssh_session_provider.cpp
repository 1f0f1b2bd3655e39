/*
 * Registers the session controller provider: the server repository and known-hosts store come from
 * the container, a new DefaultSshTransport is made for each connect attempt, and a TerminalModel
 * is made when the terminal is first used.
 */
#include "ssh_session_provider.h"

#include "features/servers/data/server_providers.h"
#include "features/terminal/application/known_hosts_provider.h"
#include "features/terminal/data/default_ssh_transport.h"
#include "features/terminal/emulator/terminal_model.h"

namespace tessivar::terminal {

const di::Provider<SshSessionController> sshSessionProvider{
    "sshSessionProvider",
    [](di::ProviderContainer &container) -> std::shared_ptr<SshSessionController> {
        return std::make_shared<SshSessionController>(
            container.read(servers::serverRepositoryProvider),
            [] { return std::make_shared<DefaultSshTransport>(); },
            container.read(knownHostsStoreProvider),
            [] { return std::make_unique<TerminalModel>(); });
    }};

} // namespace tessivar::terminal
