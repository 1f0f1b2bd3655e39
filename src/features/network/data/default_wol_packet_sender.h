#pragma once

#include "features/network/domain/wake_on_lan.h"

#include <cstdint>

namespace tessivar::network {

// One UDP datagram with broadcast enabled, from a socket bound to any IPv4 address.
class DefaultWolPacketSender : public WolPacketSender {
public:
    // Wake-on-LAN listens on UDP port 9; tests pass a loopback port of their own.
    explicit DefaultWolPacketSender(std::uint16_t port = 9) : m_port(port) {}

    QCoro::Task<void> send(QString broadcastAddress, QString macAddress) override;

private:
    std::uint16_t m_port;
};

} // namespace tessivar::network
