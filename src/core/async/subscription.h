/*
 * Move-only RAII holder of an unsubscribe callback. Ownership passes on a move and the source is
 * left inactive, so the callback runs once.
 */
#pragma once

#include <functional>
#include <utility>

namespace tessivar::async {

// Keeps a listener registered while it lives; destroying or cancelling it unsubscribes.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    Subscription(Subscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    // Cancels its own listener before taking the other's, so reassigning unregisters the old one;
    // self-assignment keeps it.
    Subscription &operator=(Subscription &&other) noexcept {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() {
        // Cleared before the call, so a re-entrant cancel finds nothing and the callback runs at
        // most once.
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

} // namespace tessivar::async
