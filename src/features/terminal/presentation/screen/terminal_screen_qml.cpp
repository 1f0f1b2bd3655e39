#include "terminal_screen_qml.h"

#include "core/di/provider.h"
#include "features/servers/data/server_providers.h"
#include "features/settings/data/settings_providers.h"
#include "features/terminal/application/ssh_session_provider.h"

#include <cstdio>

namespace tessivar::terminal {

TerminalScreenState *TerminalScreens::create(const QString &serverId, QObject *parent) {
    di::ProviderContainer *root = di::ProviderContainer::root();
    if (!root)
        return nullptr;
    std::optional<servers::Server> server;
    // The first list comes at once, on subscription.
    async::Subscription once = root->read(servers::serverRepositoryProvider)
                                   ->watchAll(
                                       [&](const QList<servers::Server> &list) {
                                           for (const servers::Server &s : list) {
                                               if (s.id == serverId)
                                                   server = s;
                                           }
                                       },
                                       [](std::exception_ptr) {});
    once.cancel();
    if (!server)
        return nullptr;
    auto *state = new TerminalScreenState(root->read(sshSessionProvider), *server, parent);
    try {
        state->setPrefsSource(root->read(settings::terminalPrefsProvider));
    } catch (const std::exception &e) {
        // Unreadable preferences must not keep the user from the terminal: it keeps the
        // default look, and the reason goes to the console.
        std::fprintf(stderr, "Préférences du terminal illisibles : %s\n", e.what());
    }
    return state;
}

} // namespace tessivar::terminal
