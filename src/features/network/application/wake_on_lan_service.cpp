/*
 * Checks a server's Wake-on-LAN settings and sends through an injected packet sender, reporting
 * every outcome as a WolResult instead of throwing.
 */
#include "wake_on_lan_service.h"

#include "features/network/data/default_wol_packet_sender.h"

namespace tessivar::network {

QCoro::Task<WolResult> WakeOnLanService::wake(servers::Server server) {
    // The checks run in a fixed order: MAC present, MAC valid, then target address. The first
    // failure is returned.
    if (!server.macAddress || server.macAddress->trimmed().isEmpty())
        co_return WolResult::missingMac;
    const QString mac = normalizeMac(*server.macAddress);
    if (!isValidMac(mac))
        co_return WolResult::invalidMac;
    QString target = QStringLiteral("255.255.255.255");
    if (server.broadcastAddress && !server.broadcastAddress->trimmed().isEmpty()) {
        target = server.broadcastAddress->trimmed();
        if (!isValidIpv4(target))
            co_return WolResult::invalidIp;
    }
    try {
        co_await m_sender->send(target, mac);
    } catch (...) {
        co_return WolResult::error;
    }
    co_return WolResult::sent;
}

const di::Provider<WakeOnLanService> wakeOnLanServiceProvider{
    "wakeOnLanServiceProvider", [](di::ProviderContainer &) {
        return std::make_shared<WakeOnLanService>(std::make_shared<DefaultWolPacketSender>());
    }};

} // namespace tessivar::network
