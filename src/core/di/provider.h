#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace tessivar::di {

// Raised by a provider whose value must be bound at start-up when it was not.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ProviderContainer;

// A lazily created service, alive for the rest of the container's life. Declared once as a
// global constant; its identity is its address.
template <typename T> struct Provider {
    const char *name;
    std::function<std::shared_ptr<T>(ProviderContainer &)> create;
};

// The root scope: caches what providers created and holds the bindings made at start-up.
class ProviderContainer {
public:
    // Binds a provider to a fixed value; reads never run its own body then.
    template <typename T> void overrideWith(const Provider<T> &provider, std::shared_ptr<T> value) {
        m_values[&provider] = std::move(value);
    }

    template <typename T> std::shared_ptr<T> read(const Provider<T> &provider) {
        if (auto it = m_values.find(&provider); it != m_values.end())
            return std::any_cast<std::shared_ptr<T>>(it->second);
        std::shared_ptr<T> value = provider.create(*this);
        m_values[&provider] = value;
        return value;
    }

    // The application's root scope, set by start-up; nullptr before.
    static ProviderContainer *root();
    static void setRoot(ProviderContainer *container);

private:
    std::map<const void *, std::any> m_values;
};

} // namespace tessivar::di
