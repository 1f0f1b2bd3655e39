/*
 * Adapts the SSH session controller to the servers list's session source. It reports the
 * controller's server id only while the status is connected, and turns every controller state
 * change into a plain notification.
 */
#pragma once

#include "features/servers/application/servers_providers.h"
#include "features/terminal/application/ssh_session_controller.h"

#include <memory>

namespace tessivar::servers {

// The session controller seen by the servers list: its server's id while it is connected.
class ControllerSessionSource : public ConnectedSessionSource {
public:
    explicit ControllerSessionSource(std::shared_ptr<terminal::SshSessionController> controller)
        : m_controller(std::move(controller)) {}

    std::optional<QString> connectedServerId() const override {
        const auto &server = m_controller->server();
        // A connected status with no server still yields nullopt.
        if (m_controller->value().status != terminal::SshSessionStatus::connected || !server)
            return std::nullopt;
        return server->id;
    }

    async::Subscription onChanged(std::function<void()> listener) override {
        // The state is dropped; listeners read connectedServerId again.
        return m_controller->listen(
            [listener = std::move(listener)](const terminal::SshSessionState &) { listener(); });
    }

private:
    std::shared_ptr<terminal::SshSessionController> m_controller;
};

} // namespace tessivar::servers
