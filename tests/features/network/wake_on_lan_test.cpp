/*
 * Tests the Wake-on-LAN path from typed text to a UDP datagram. The free functions normalise and
 * check MAC and IPv4 text and build the magic packet. WakeOnLanService runs those checks in a
 * fixed order and hands the normalised values to a WolPacketSender, turning every outcome,
 * including a sender exception, into a WolResult. RecordingSender stands in for the network to
 * show what would have been sent. DefaultWolPacketSender is checked against a real socket bound on
 * loopback.
 */
#include "features/network/application/wake_on_lan_service.h"
#include "features/network/data/default_wol_packet_sender.h"
#include "support/run_task.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tessivar;
using namespace tessivar::network;
using test::run;

namespace {

// Builds a server that carries only an id and the two WoL fields, so the service sees nothing
// else.
servers::Server withWol(std::optional<QString> mac, std::optional<QString> broadcast) {
    servers::Server s;
    s.id = "id";
    s.macAddress = std::move(mac);
    s.broadcastAddress = std::move(broadcast);
    return s;
}

// Records what it is asked to send; fails when told to.
class RecordingSender : public WolPacketSender {
public:
    // The call is recorded before the throw, so a failed send still shows up in calls.
    QCoro::Task<void> send(QString broadcastAddress, QString macAddress) override {
        calls.append({broadcastAddress, macAddress});
        if (fail)
            throw std::runtime_error("Network unreachable");
        co_return;
    }
    QList<QPair<QString, QString>> calls;
    bool fail = false;
};

} // namespace

TEST(WakeOnLanRules, MacAndIpv4Checks) {
    struct MacCase {
        const char *typed;
        bool valid;
    };
    // MAC text is normalised first and then checked. Surrounding whitespace, including a newline,
    // is trimmed away. Groups may be separated by colons or hyphens, but not by dots or nothing at
    // all. Exactly six groups of two hex digits are needed.
    const MacCase macs[] = {
        {"AA:BB:CC:DD:EE:FF", true},     {"aa-bb-cc-dd-ee-ff", true},
        {" 01:23:45:67:89:ab ", true},   {"AABBCCDDEEFF", false},
        {"AA.BB.CC.DD.EE.FF", false},    {"AA:BB:CC:DD:EE", false},
        {"AA:BB:CC:DD:EE:FF:00", false}, {"AA::BB:CC:DD:EE:FF", false},
        {"GA:BB:CC:DD:EE:FF", false},    {"AA:BB:CC:DD:EE:FF\n", true}, // trimmed before the check
        {"A:BB:CC:DD:EE:FFF", false},
    };
    for (const MacCase &c : macs)
        EXPECT_EQ(isValidMac(normalizeMac(c.typed)), c.valid) << c.typed;

    struct IpCase {
        const char *text;
        bool valid;
    };
    // IPv4 text is checked as given, with no trimming. It needs four dot-separated decimal parts
    // from 0 to 255, and a four-digit part is refused even when its value fits.
    const IpCase ips[] = {
        {"255.255.255.255", true}, {"192.168.1.255", true}, {"0.0.0.0", true},
        {"192.168.1", false},      {"256.1.1.1", false},    {"1.2.3.4.5", false},
        {"1.2.3.-4", false},       {"1.2.3.4 ", false},     {"a.b.c.d", false},
        {"1..2.3", false},         {"1.2.3.0004", false},   {"", false},
    };
    for (const IpCase &c : ips)
        EXPECT_EQ(isValidIpv4(c.text), c.valid) << c.text;
}

TEST(WakeOnLanRules, MagicPacketIs102BytesOfSyncAndSixteenAddresses) {
    // Six 0xFF bytes and then the six MAC bytes sixteen times: 6 + 16 × 6 = 102 bytes.
    const QByteArray packet = magicPacket("01:23:45:67:89:AB");
    ASSERT_EQ(packet.size(), 102);
    EXPECT_EQ(packet.left(6), QByteArray(6, char(0xFF)));
    const QByteArray mac = QByteArray::fromHex("0123456789AB");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(packet.mid(6 + 6 * i, 6), mac) << i;
    // A MAC with only five groups gives an empty packet instead of a short one.
    EXPECT_TRUE(magicPacket("01:23:45:67:89").isEmpty());
}

TEST(WakeOnLanService, ChecksInOrderAndSendsNormalisedValues) {
    struct Case {
        std::optional<QString> mac;
        std::optional<QString> broadcast;
        WolResult result;
        QString sentTo; // empty: nothing sent
    };
    const Case cases[] = {
        {"aa-bb-cc-dd-ee-ff", std::nullopt, WolResult::sent, "255.255.255.255"},
        {"aa:bb:cc:dd:ee:ff", "  192.168.1.255 ", WolResult::sent, "192.168.1.255"},
        {"aa:bb:cc:dd:ee:ff", "   ", WolResult::sent, "255.255.255.255"},
        {std::nullopt, "bad", WolResult::missingMac, {}},
        {"   ", std::nullopt, WolResult::missingMac, {}},
        {"AABBCCDDEEFF", std::nullopt, WolResult::invalidMac, {}},
        {"aa:bb:cc:dd:ee:ff", "192.168.1", WolResult::invalidIp, {}},
        {"aa:bb:cc:dd:ee:ff", "256.1.1.1", WolResult::invalidIp, {}},
    };
    for (const Case &c : cases) {
        auto sender = std::make_shared<RecordingSender>();
        WakeOnLanService service(sender);
        EXPECT_EQ(run(service.wake(withWol(c.mac, c.broadcast))), c.result)
            << c.mac.value_or("null").toStdString();
        if (c.sentTo.isEmpty()) {
            EXPECT_TRUE(sender->calls.isEmpty());
        } else {
            ASSERT_EQ(sender->calls.size(), 1);
            EXPECT_EQ(sender->calls[0].first, c.sentTo);
            // Every accepted MAC reaches the sender in upper case with colons, whatever form was
            // typed.
            EXPECT_EQ(sender->calls[0].second, "AA:BB:CC:DD:EE:FF");
        }
    }
}

TEST(WakeOnLanService, ASendFailureIsAnErrorResultWithItsMessage) {
    auto sender = std::make_shared<RecordingSender>();
    sender->fail = true;
    WakeOnLanService service(sender);
    // The sender's exception does not escape wake(). It becomes WolResult::error.
    const WolResult r = run(service.wake(withWol("aa:bb:cc:dd:ee:ff", std::nullopt)));
    EXPECT_EQ(r, WolResult::error);
    EXPECT_EQ(wolMessage(r),
              "Erreur lors de l'envoi du paquet WoL. Vérifiez les permissions réseau.");
    EXPECT_EQ(wolMessage(WolResult::sent), QString::fromUtf8("Paquet WoL envoyé \u2014 la machine "
                                                             "devrait démarrer dans quelques "
                                                             "secondes."));
}

TEST(DefaultWolPacketSender, SendsOneDatagramThatArrivesOnLoopback) {
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    // The sender is built with the receiver's ephemeral port, so the test needs no fixed port.
    DefaultWolPacketSender sender(receiver.localPort());
    run(sender.send("127.0.0.1", "AA:BB:CC:DD:EE:FF"));

    ASSERT_TRUE(receiver.waitForReadyRead(3000));
    const QNetworkDatagram d = receiver.receiveDatagram();
    ASSERT_EQ(d.data().size(), 102);
    EXPECT_EQ(d.data().mid(6, 6), QByteArray::fromHex("AABBCCDDEEFF"));
    EXPECT_EQ(d.data(), magicPacket("AA:BB:CC:DD:EE:FF"));
    // Exactly one datagram is sent per call.
    EXPECT_FALSE(receiver.hasPendingDatagrams());
}

TEST(DefaultWolPacketSender, RefusesBadAddressesWithoutSending) {
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    DefaultWolPacketSender sender(receiver.localPort());
    // Both bad inputs throw, and the short wait shows no datagram was sent for either.
    EXPECT_ANY_THROW(run(sender.send("127.0.0", "AA:BB:CC:DD:EE:FF")));
    EXPECT_ANY_THROW(run(sender.send("127.0.0.1", "AABBCCDDEEFF")));
    EXPECT_FALSE(receiver.waitForReadyRead(200));
}

TEST(WakeOnLanService, AnUnreachableTargetGivesError) {
    // Port 0 is not a destination the network accepts: the send itself fails.
    auto sender = std::make_shared<DefaultWolPacketSender>(0);
    // The address passes validation, so it is the send itself that fails and is mapped to error.
    WakeOnLanService service(sender);
    EXPECT_EQ(run(service.wake(withWol("aa:bb:cc:dd:ee:ff", "127.0.0.1"))), WolResult::error);
}
