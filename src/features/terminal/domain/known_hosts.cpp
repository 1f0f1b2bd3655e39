/*
 * Builds the "host:port" key and the MD5 fingerprint text, keeps trust in memory, and decides on a
 * host key: a stored match is trusted at once; otherwise the verifier is asked, with the stored
 * fingerprint when there is one, and an accepted fingerprint is stored.
 */
#include "known_hosts.h"

namespace tessivar::terminal {

QString knownHostsKey(const QString &host, int port) {
    return host + QLatin1Char(':') + QString::number(port);
}

QString formatFingerprint(const QByteArray &digest) {
    // Example: bytes 0xAB 0x01 give "MD5:ab:01".
    return QStringLiteral("MD5:") + QString::fromLatin1(digest.toHex(':'));
}

QCoro::Task<std::optional<QString>> InMemoryKnownHostsStore::fingerprintFor(QString host,
                                                                            int port) {
    const auto it = m_entries.constFind(knownHostsKey(host, port));
    if (it == m_entries.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemoryKnownHostsStore::trust(QString host, int port, QString fingerprint) {
    m_entries.insert(knownHostsKey(host, port), fingerprint);
    co_return;
}

QCoro::Task<bool> resolveHostKeyTrust(QString host, int port, QString keyType, QByteArray digest,
                                      KnownHostsStore &store, HostKeyVerifier verifier) {
    const QString fingerprint = formatFingerprint(digest);
    const std::optional<QString> known = co_await store.fingerprintFor(host, port);
    if (known && *known == fingerprint)
        co_return true;
    if (!verifier)
        co_return false;
    HostKeyPrompt prompt{
        host, port, keyType, fingerprint, known ? HostKeyStatus::mismatch : HostKeyStatus::unknown,
        known};
    const bool accepted = co_await verifier(prompt);
    if (accepted)
        co_await store.trust(host, port, fingerprint);
    co_return accepted;
}

} // namespace tessivar::terminal
