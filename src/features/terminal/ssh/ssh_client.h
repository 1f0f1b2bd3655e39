#pragma once

#include "core/async/subscription.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

// SSH-2 client with SFTP v3 over libssh. Each connection runs one I/O thread that alone
// touches its libssh session; every operation here is called from the UI thread, returns at
// once and completes on the UI thread's event loop.
namespace tessivar::ssh {

namespace detail {
struct Core;
struct ShellState;
} // namespace detail

// Text form: "SshError: <text>".
class SshError : public std::runtime_error {
public:
    enum class Kind {
        hostKeyRejected,       // bad signature, or the host-key check said no
        authenticationRefused, // every method failed
        aborted,               // the connection closed before authentication ended
        protocol,              // any other SSH failure
        closed,                // used after the connection was closed or dropped
    };
    SshError(Kind kind, const QString &text);
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

// An SFTP status reply other than OK. Text form: "SftpStatusError: <message> (code N)".
class SftpStatusError : public std::runtime_error {
public:
    SftpStatusError(int code, const QString &message);
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

// Private keys parsed from PEM or OpenSSH text.
class SshKeyPairs {
public:
    // Throws SshError(protocol) when the text is no key or the passphrase is wrong. An
    // encrypted key without passphrase fails; it never prompts on a terminal.
    static SshKeyPairs fromPem(const QString &pem, const std::optional<QString> &passphrase);
    ~SshKeyPairs();
    SshKeyPairs(SshKeyPairs &&) noexcept;
    SshKeyPairs &operator=(SshKeyPairs &&) noexcept;
    SshKeyPairs(const SshKeyPairs &) = delete;
    SshKeyPairs &operator=(const SshKeyPairs &) = delete;
    // Opaque libssh keys; ownership stays here.
    const std::vector<void *> &keys() const { return m_keys; }

private:
    SshKeyPairs() = default;
    std::vector<void *> m_keys;
};

// Negotiated host-key algorithm name and the MD5 digest of the key blob; yes or no, maybe
// much later.
using HostKeyCheck = std::function<QCoro::Task<bool>(QString algorithm, QByteArray md5)>;
using PasswordSupplier = std::function<QString()>;

struct SshClientOptions {
    std::chrono::milliseconds keepAliveInterval{10000};
    // Unanswered keep-alive intervals after which the peer counts as gone.
    int keepAliveMaxMissed = 3;
};

// A TCP connection to the peer, and the I/O thread that will run its session.
class SshSocket {
public:
    // No time limit: lasts as long as the system's connect. Throws SshError(protocol).
    static QCoro::Task<std::unique_ptr<SshSocket>> connect(QString host, int port);
    ~SshSocket();

private:
    friend class SshClient;
    explicit SshSocket(std::shared_ptr<detail::Core> core) : m_core(std::move(core)) {}
    std::shared_ptr<detail::Core> m_core;
};

class SshShell;
class SftpClient;

class SshClient {
public:
    using Credentials = std::variant<PasswordSupplier, std::shared_ptr<SshKeyPairs>>;

    // The handshake starts at once on the socket's I/O thread.
    SshClient(std::unique_ptr<SshSocket> socket, QString username, HostKeyCheck hostKeyCheck,
              Credentials credentials, SshClientOptions options = {});
    ~SshClient();
    SshClient(const SshClient &) = delete;
    SshClient &operator=(const SshClient &) = delete;

    // Completes when authenticated; throws SshError otherwise.
    QCoro::Task<void> authenticated();
    QCoro::Task<std::unique_ptr<SshShell>> openShell(QString terminalType, int columns, int rows);
    QCoro::Task<std::unique_ptr<SftpClient>> openSftp();
    // Ends the connection; pending operations fail. Safe to call more than once.
    QCoro::Task<void> close();
    // Drops the connection at once, even mid-handshake or while the host-key check waits.
    void abort();
    // Completes when the connection ended, for whatever reason (close, peer, keep-alive).
    QCoro::Task<void> closed();
    bool isClosed() const;
    // Human-readable reason for the end of the connection, empty while it lives.
    QString closeReason() const;

private:
    std::shared_ptr<detail::Core> m_core;
};

// An interactive shell on a pseudo-terminal.
class SshShell {
public:
    using ChunkHandler = std::function<void(const QByteArray &)>;
    ~SshShell();
    void write(const QByteArray &bytes);
    void resize(int columns, int rows);
    // Chunks that arrived before the first listener are delivered to it first.
    [[nodiscard]] async::Subscription onStdout(ChunkHandler handler);
    [[nodiscard]] async::Subscription onStderr(ChunkHandler handler);
    // Completes when the remote side closes the channel or the connection ends.
    QCoro::Task<void> done();
    void close();

private:
    friend class SshClient;
    SshShell(std::shared_ptr<detail::Core> core, std::shared_ptr<detail::ShellState> state);
    std::shared_ptr<detail::Core> m_core;
    std::shared_ptr<detail::ShellState> m_state;
    int m_id = -1;
};

struct SftpAttributes {
    std::optional<quint64> size;
    std::optional<quint32> permissions;
    std::optional<qint64> modifiedAt; // seconds since the epoch
};

struct SftpName {
    QString name;
    SftpAttributes attributes;
};

// Receives downloaded bytes, in order, on the connection's I/O thread.
class SftpSink {
public:
    virtual ~SftpSink() = default;
    virtual void write(QByteArrayView bytes) = 0;
};

namespace sftp_flags {
constexpr quint32 read = 0x01;
constexpr quint32 write = 0x02;
constexpr quint32 append = 0x04;
constexpr quint32 create = 0x08;
constexpr quint32 truncate = 0x10;
constexpr quint32 exclusive = 0x20;
} // namespace sftp_flags

// One SFTP session on its own channel. Failures are SftpStatusError (a status reply) or
// SshError (the connection).
class SftpClient {
public:
    using Progress = std::function<void(quint64 bytesSoFar)>;
    ~SftpClient();
    QCoro::Task<QList<SftpName>> list(QString path);
    QCoro::Task<SftpAttributes> stat(QString path);
    // Reads the whole file into the sink, never past the size it has when the download
    // starts; progress gets cumulative byte counts on the UI thread.
    QCoro::Task<quint64> download(QString path, std::shared_ptr<SftpSink> sink,
                                  Progress progress = {});
    QCoro::Task<int> open(QString path, quint32 flags, quint32 mode = 0644);
    QCoro::Task<void> write(int handle, QByteArray bytes, quint64 offset);
    QCoro::Task<void> closeFile(int handle);
    QCoro::Task<void> close();

private:
    friend class SshClient;
    SftpClient(std::shared_ptr<detail::Core> core, int id) : m_core(std::move(core)), m_id(id) {}
    std::shared_ptr<detail::Core> m_core;
    int m_id;
    bool m_closed = false;
};

// Ends every connection still open, as a close would (saying goodbye to the server once
// authenticated), and waits at most `timeout` for their I/O threads to finish; true when none
// is left. For the way out of the process.
bool finishIoThreads(std::chrono::milliseconds timeout);

} // namespace tessivar::ssh
