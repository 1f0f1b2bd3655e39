#pragma once

#include "features/servers/domain/server.h"
#include "fixtures/sshd/ssh_servers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace tessivar::test {

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline servers::Server testServer(const QString &id, int port,
                                  servers::AuthType authType = servers::AuthType::password) {
    servers::Server s;
    s.id = id;
    s.label = QStringLiteral("Test ") + id;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.username = QString::fromLatin1(SshServers::kUser);
    s.authType = authType;
    return s;
}

} // namespace tessivar::test
