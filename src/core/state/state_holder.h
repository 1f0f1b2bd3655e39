#pragma once

#include "core/async/subscription.h"

#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tessivar::state {

// A value that publishes every replacement to its listeners, on the UI thread.
template <typename T> class StateHolder {
public:
    using Listener = std::function<void(const T &)>;

    explicit StateHolder(T initial = T{}) : m_shared(std::make_shared<Shared>()) {
        m_shared->value = std::move(initial);
    }
    StateHolder(const StateHolder &) = delete;
    StateHolder &operator=(const StateHolder &) = delete;
    virtual ~StateHolder() = default;

    const T &value() const { return m_shared->value; }

    void set(T value) {
        m_shared->value = std::move(value);
        // Copy first: a listener may subscribe or cancel while being told.
        auto listeners = m_shared->listeners;
        for (auto &[key, listener] : listeners) {
            if (m_shared->listeners.count(key))
                listener(m_shared->value);
        }
    }

    // The listener is told of later values only; the current one is value().
    [[nodiscard]] async::Subscription listen(Listener listener) {
        const int key = m_shared->nextKey++;
        m_shared->listeners.emplace(key, std::move(listener));
        std::weak_ptr<Shared> weak = m_shared;
        return async::Subscription([weak, key]() {
            if (auto shared = weak.lock())
                shared->listeners.erase(key);
        });
    }

private:
    struct Shared {
        T value;
        std::map<int, Listener> listeners;
        int nextKey = 0;
    };
    std::shared_ptr<Shared> m_shared;
};

// Loading, data or error: what a stream-backed state holds.
template <typename T> struct AsyncValue {
    enum class Kind { loading, data, error };
    Kind kind = Kind::loading;
    T data{};
    std::exception_ptr error;

    static AsyncValue loading() { return {}; }
    static AsyncValue of(T value) { return {Kind::data, std::move(value), nullptr}; }
    static AsyncValue failure(std::exception_ptr e) { return {Kind::error, T{}, std::move(e)}; }

    bool isLoading() const { return kind == Kind::loading; }
    bool hasData() const { return kind == Kind::data; }
    bool hasError() const { return kind == Kind::error; }
};

// The text of an error as the user is shown it after "Erreur : ".
QString errorText(const std::exception_ptr &error);

} // namespace tessivar::state
