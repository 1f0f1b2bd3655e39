/*
 * Registers the known-hosts provider, whose default builds a new in-memory store each time the
 * provider is built.
 */
#include "known_hosts_provider.h"

namespace tessivar::terminal {

const di::Provider<KnownHostsStore> knownHostsStoreProvider{
    "knownHostsStoreProvider", [](di::ProviderContainer &) -> std::shared_ptr<KnownHostsStore> {
        return std::make_shared<InMemoryKnownHostsStore>();
    }};

} // namespace tessivar::terminal
