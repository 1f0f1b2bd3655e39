#pragma once

#include "core/di/provider.h"
#include "features/servers/domain/server_repository.h"

namespace tessivar::servers {

// Bound at start-up to the repository over the "servers" box.
extern const di::Provider<ServerRepository> serverRepositoryProvider;

} // namespace tessivar::servers
