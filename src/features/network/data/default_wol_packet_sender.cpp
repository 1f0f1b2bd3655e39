/*
 * Validates the broadcast address and MAC, builds the magic packet, and sends it as one UDP
 * datagram from a socket bound to any IPv4 address with SO_BROADCAST set. Every failure throws
 * instead of returning a status.
 */
#include "default_wol_packet_sender.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <stdexcept>

#include <sys/socket.h>

namespace tessivar::network {

QCoro::Task<void> DefaultWolPacketSender::send(QString broadcastAddress, QString macAddress) {
    if (!isValidIpv4(broadcastAddress))
        throw std::invalid_argument("adresse de diffusion invalide");
    if (!isValidMac(macAddress))
        throw std::invalid_argument("adresse MAC invalide");
    const QByteArray packet = magicPacket(macAddress);

    QUdpSocket socket;
    // Port 0 lets the system pick the source port; the socket must be bound before its descriptor
    // can be passed to setsockopt.
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        throw std::runtime_error(socket.errorString().toStdString());
    const int on = 1;
    if (::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throw std::runtime_error("SO_BROADCAST refusé");
    // Built from the decimal parts: a textual parse would read "010" as octal.
    quint32 ip = 0;
    for (const QString &part : broadcastAddress.split(QLatin1Char('.')))
        ip = (ip << 8) | part.toUInt();
    const qint64 written = socket.writeDatagram(packet, QHostAddress(ip), m_port);
    // A partial write counts as a failure.
    if (written != packet.size())
        throw std::runtime_error(socket.errorString().toStdString());
    socket.close();
    co_return;
}

} // namespace tessivar::network
