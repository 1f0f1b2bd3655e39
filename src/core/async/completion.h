#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace tessivar::async {

// A one-shot result that coroutines can co_await, settled by whoever holds it.
// Waiters resume from the event loop, never inside the call that settles it, so the
// settling code is not re-entered.
class Completion {
public:
    Completion() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled; }

    void resolve() { settle(nullptr); }
    void reject(std::exception_ptr error) { settle(std::move(error)); }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            void await_resume() const {
                if (state->error)
                    std::rethrow_exception(state->error);
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        bool settled = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void settle(std::exception_ptr error) {
        if (m_state->settled)
            return;
        m_state->settled = true;
        m_state->error = std::move(error);
        auto waiters = std::move(m_state->waiters);
        for (auto h : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h]() { h.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<State> m_state;
};

} // namespace tessivar::async
