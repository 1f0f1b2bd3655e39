#pragma once

#include "core/di/provider.h"
#include "core/storage/box_store.h"

#include <qcoro/qcorotask.h>

namespace tessivar::app {

// Everything start-up builds that lives for the whole run.
struct AppServices {
    storage::BoxStore store;
    di::ProviderContainer container;
};

// Prepares storage, opens the "servers", "settings" and "known_hosts" boxes in that order,
// builds the three storage-backed services and binds them in the root scope. Any failure
// (a box locked by another running instance, a frame that cannot be decoded) propagates.
QCoro::Task<void> startServices(AppServices &services);

} // namespace tessivar::app
