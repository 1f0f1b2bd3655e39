/*
 * Builds the storage-backed services at start-up. Storage is prepared first, then each box is
 * awaited from the store in turn and wrapped in its repository or store. Only once all three exist
 * are they bound into the container, which is then made the root scope.
 */
#include "app_startup.h"

#include "core/platform/secret_store.h"
#include "features/servers/data/box_server_repository.h"
#include "features/servers/data/server_providers.h"
#include "features/settings/data/settings_providers.h"
#include "features/terminal/application/known_hosts_provider.h"
#include "features/terminal/data/box_known_hosts_store.h"
#include "storage_bootstrap.h"

namespace tessivar::app {

QCoro::Task<void> startServices(AppServices &services) {
    // Must come before any openBox, since it creates the support directory and initialises the
    // store on it.
    initBoxStorage(services.store);

    storage::Box *serversBox = co_await services.store.openBox(QStringLiteral("servers"));
    auto servers = std::make_shared<servers::BoxServerRepository>(
        serversBox, platform::createPlatformSecretStore());

    auto settings = co_await settings::initSettingsBox(services.store);

    storage::Box *hostsBox = co_await services.store.openBox(QStringLiteral("known_hosts"));
    auto knownHosts = std::make_shared<terminal::BoxKnownHostsStore>(hostsBox);

    services.container.overrideWith<servers::ServerRepository>(servers::serverRepositoryProvider,
                                                               servers);
    services.container.overrideWith(settings::settingsRepositoryProvider, settings);
    services.container.overrideWith<terminal::KnownHostsStore>(terminal::knownHostsStoreProvider,
                                                               knownHosts);
    // Set last, so the root scope is never visible half-bound; if any earlier step throws, root
    // stays nullptr.
    di::ProviderContainer::setRoot(&services.container);
}

} // namespace tessivar::app
