#pragma once

#include "core/di/provider.h"
#include "features/terminal/domain/known_hosts.h"

namespace tessivar::terminal {

// Bound at start-up to the "known_hosts" box; unbound, trust lasts only for the run.
extern const di::Provider<KnownHostsStore> knownHostsStoreProvider;

} // namespace tessivar::terminal
