#pragma once

#include "core/async/wait_for.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace tessivar::test {

// Runs the event loop until the task completes and returns its result (or rethrows).
template <typename T> T run(QCoro::Task<T> &&task) {
    return async::waitFor(std::move(task));
}

// Lets queued work (event deliveries, scheduled writes) run.
inline void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace tessivar::test
