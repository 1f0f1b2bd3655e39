#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tessivar::terminal {

// Trusted host-key fingerprints, keyed by "host:port" exactly as the server record has them.
class KnownHostsStore {
public:
    virtual ~KnownHostsStore() = default;
    virtual QCoro::Task<std::optional<QString>> fingerprintFor(QString host, int port) = 0;
    virtual QCoro::Task<void> trust(QString host, int port, QString fingerprint) = 0;
};

// Trust that lasts as long as the object.
class InMemoryKnownHostsStore : public KnownHostsStore {
public:
    QCoro::Task<std::optional<QString>> fingerprintFor(QString host, int port) override;
    QCoro::Task<void> trust(QString host, int port, QString fingerprint) override;

private:
    QHash<QString, QString> m_entries;
};

enum class HostKeyStatus { unknown, mismatch };

// What the user is asked about an unknown or changed host key.
struct HostKeyPrompt {
    QString host;
    int port = 0;
    QString keyType;
    QString fingerprint;
    HostKeyStatus status = HostKeyStatus::unknown;
    std::optional<QString> knownFingerprint;

    bool operator==(const HostKeyPrompt &) const = default;
};

// The user's decision on a host key, given asynchronously.
using HostKeyVerifier = std::function<QCoro::Task<bool>(HostKeyPrompt)>;

QString knownHostsKey(const QString &host, int port);
// "MD5:" and each byte as two lower-case hex digits, joined by ":".
QString formatFingerprint(const QByteArray &digest);

// Yes when the stored fingerprint matches; otherwise asks the verifier (no verifier: no),
// and stores the fingerprint when the user trusts it.
QCoro::Task<bool> resolveHostKeyTrust(QString host, int port, QString keyType, QByteArray digest,
                                      KnownHostsStore &store, HostKeyVerifier verifier);

} // namespace tessivar::terminal
