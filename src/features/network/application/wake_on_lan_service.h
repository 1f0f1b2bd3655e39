#pragma once

#include "core/di/provider.h"
#include "features/network/domain/wake_on_lan.h"
#include "features/servers/domain/server.h"

#include <memory>

namespace tessivar::network {

// Checks a server's Wake-on-LAN data and sends its magic packet; never fails.
class WakeOnLanService {
public:
    explicit WakeOnLanService(std::shared_ptr<WolPacketSender> sender)
        : m_sender(std::move(sender)) {}

    QCoro::Task<WolResult> wake(servers::Server server);

private:
    std::shared_ptr<WolPacketSender> m_sender;
};

extern const di::Provider<WakeOnLanService> wakeOnLanServiceProvider;

} // namespace tessivar::network
