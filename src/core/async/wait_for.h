#pragma once

#include <QEventLoop>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace tessivar::async {

namespace detail {
template <typename T>
QCoro::Task<> driveTask(QCoro::Task<T> &task, QEventLoop &loop, bool &done,
                        std::exception_ptr &error, std::optional<T> *result) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            result->emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
} // namespace detail

// Runs a nested event loop until the task completes; returns its result or rethrows its
// error (QCoro::waitFor would lose the error and never return). For tools, tests and
// start-up, never inside a running screen.
template <typename T> T waitFor(QCoro::Task<T> &&task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        detail::driveTask<T>(task, loop, done, error, nullptr);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        detail::driveTask<T>(task, loop, done, error, &result);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace tessivar::async
