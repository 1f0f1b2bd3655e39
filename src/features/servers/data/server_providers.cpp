/*
 * Declares the repository provider; its default factory always throws, so reading it fails until
 * main() overrides it.
 */
#include "server_providers.h"

namespace tessivar::servers {

const di::Provider<ServerRepository> serverRepositoryProvider{
    "serverRepositoryProvider", [](di::ProviderContainer &) -> std::shared_ptr<ServerRepository> {
        throw di::NotImplementedError("serverRepositoryProvider must be overridden in main()");
    }};

} // namespace tessivar::servers
