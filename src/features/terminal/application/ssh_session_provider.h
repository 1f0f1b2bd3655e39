#pragma once

#include "core/di/provider.h"
#include "features/terminal/application/ssh_session_controller.h"

namespace tessivar::terminal {

// The application's one session controller, over the server repository, the known-hosts store,
// the default transport and the terminal model. Never disposed before the container.
extern const di::Provider<SshSessionController> sshSessionProvider;

} // namespace tessivar::terminal
