#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tessivar::network {

enum class WolResult { sent, missingMac, invalidMac, invalidIp, error };

// The message shown to the user for a result.
QString wolMessage(WolResult result);

// Trimmed, "-" turned into ":", upper-cased.
QString normalizeMac(const QString &mac);
// Exactly six pairs of hexadecimal digits separated by single colons.
bool isValidMac(const QString &mac);
// Exactly four decimal numbers from 0 to 255 separated by dots, nothing else.
bool isValidIpv4(const QString &address);
// 6 bytes of 0xFF, then the 6 bytes of the address 16 times: 102 bytes. Empty when the
// address is not valid.
QByteArray magicPacket(const QString &mac);

// Sends one magic packet; fails on any error.
class WolPacketSender {
public:
    virtual ~WolPacketSender() = default;
    virtual QCoro::Task<void> send(QString broadcastAddress, QString macAddress) = 0;
};

} // namespace tessivar::network
