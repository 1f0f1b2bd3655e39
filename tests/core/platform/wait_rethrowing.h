#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tessivar::test {

// QCoro::waitFor() (QCoro 0.8) never returns when the task throws: its event loop is only
// quit on success. The failure is caught inside a coroutine here and rethrown after the loop.
namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::exception_ptr *error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> catchingVoid(QCoro::Task<void> task, std::exception_ptr *error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

template <typename T> T waitRethrowing(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::catchingVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        auto result = QCoro::waitFor(detail::catching(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace tessivar::test
