#pragma once

#include "core/platform/secret_store.h"

#include <chrono>
#include <memory>

namespace tessivar::platform {

// The Secret Service store (libsecret). Every call gives up after `timeout` with a
// SecretStoreError, however the service behaves.
std::shared_ptr<SecretStore> createSecretServiceStore(std::chrono::milliseconds timeout);

} // namespace tessivar::platform
