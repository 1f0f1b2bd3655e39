/*
 * Stands in for the connected session in tests: the test sets the connected server id directly or
 * through change(), which also calls the single registered listener. A later onChanged replaces
 * the earlier listener, and the subscription's callback clears it.
 */
#pragma once

#include "features/servers/application/servers_providers.h"

#include <functional>
#include <optional>

namespace tessivar::test {

// A session whose connected server the test sets.
class FakeSession : public servers::ConnectedSessionSource {
public:
    std::optional<QString> connectedServerId() const override { return id; }
    async::Subscription onChanged(std::function<void()> listener) override {
        m_listener = std::move(listener);
        return async::Subscription([this]() { m_listener = {}; });
    }
    // The id is updated before the listener runs, so connectedServerId() already returns the new
    // value inside it.
    void change(std::optional<QString> newId) {
        id = std::move(newId);
        if (m_listener)
            m_listener();
    }
    std::optional<QString> id;

private:
    std::function<void()> m_listener;
};

} // namespace tessivar::test
