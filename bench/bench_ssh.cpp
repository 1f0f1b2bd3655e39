// SSH throughput and latency against a loopback sshd, beside OpenSSH's own clients forced to
// the cipher and MAC our client negotiates. Prints figures; asserts nothing.
#include "features/terminal/ssh/ssh_client.h"
#include "fixtures/sshd/ssh_servers.h"

#include "core/async/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace tessivar;
using test::SshServers;

namespace {

// A 512 MiB transfer file. It and the copies live under /dev/shm, which is memory-backed, so disk
// speed stays out of the figures.
constexpr qint64 kFileSize = 512LL * 1024 * 1024;
const QString kShm = QStringLiteral("/dev/shm");

// Runs pending Qt events for at most `ms` milliseconds; the busy-wait loops below call it so that
// signals and socket reads keep flowing.
void pump(int ms = 1) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

template <typename T> T await(QCoro::Task<T> &&task) {
    return async::waitFor(std::move(task));
}

// Writes downloaded bytes to a file, on the connection's I/O thread.
struct FileSink : ssh::SftpSink {
    // The file is opened truncating in the constructor, and write passes each piece straight
    // through in the order received.
    explicit FileSink(const QString &path) : file(path) {
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    void write(QByteArrayView bytes) override { file.write(bytes.data(), bytes.size()); }
    QFile file;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Returns 0 for an empty vector; otherwise the upper middle of a sorted copy.
    return v.empty() ? 0 : v[v.size() / 2];
}

// Takes the element at floor(p × n) of a sorted copy, clamped to the last one. For example, 100
// samples at 0.95 give index 95, the 96th smallest. Returns 0 when empty.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// `out` collects everything the shell prints. `sub` is declared last, so it is destroyed first,
// before the shell and client its callback depends on.
struct Connection {
    std::unique_ptr<ssh::SshClient> client;
    std::unique_ptr<ssh::SshShell> shell;
    QByteArray out;
    async::Subscription sub;
};

// Connects with the key and opens a shell; returns when the prompt shows.
std::unique_ptr<Connection> connectToPrompt(int port, const QString &keyPem) {
    // Connects over TCP to loopback, then builds the client with the key pair and a callback that
    // resolves true for every call. It waits for authentication before opening an 80×24 shell.
    auto c = std::make_unique<Connection>();
    auto socket = await(ssh::SshSocket::connect(QStringLiteral("127.0.0.1"), port));
    auto keys = std::make_shared<ssh::SshKeyPairs>(ssh::SshKeyPairs::fromPem(keyPem, {}));
    c->client = std::make_unique<ssh::SshClient>(
        std::move(socket), QString::fromLatin1(SshServers::kUser),
        [](QString, QByteArray) -> QCoro::Task<bool> { co_return true; }, keys);
    await(c->client->authenticated());
    c->shell = await(c->client->openShell(QStringLiteral("xterm-256color"), 80, 24));
    // The raw pointer stays valid because the Connection lives on the heap: moving the unique_ptr
    // out of this function does not move the object.
    Connection *raw = c.get();
    c->sub = c->shell->onStdout([raw](const QByteArray &b) { raw->out += b; });
    // There is no timeout; the loop pumps events until the prompt text "$ " has arrived.
    while (!c->out.contains("$ "))
        pump();
    return c;
}

// Host-key checks, known-hosts files and user config are all disabled, and BatchMode keeps the
// client from prompting. An empty cipher leaves both cipher and MAC at OpenSSH's defaults.
QStringList opensshOptions(const QString &key, const QString &cipher, const QString &mac) {
    QStringList o = {"-i", key,
                     "-o", "StrictHostKeyChecking=no",
                     "-o", "UserKnownHostsFile=/dev/null",
                     "-o", "BatchMode=yes",
                     "-F", "/dev/null"};
    if (!cipher.isEmpty())
        o += {"-c", cipher, "-o", "MACs=" + mac};
    return o;
}

// Seconds for OpenSSH's sftp to run the batch.
double opensshSftp(int port, const QString &key, const QString &cipher, const QString &mac,
                   const QByteArray &batch) {
    // The batch is fed on stdin through "-b -". The measured time therefore includes process
    // start, key exchange and authentication. The callers subtract a run of a bare "pwd" batch to
    // remove that overhead.
    QProcess p;
    QStringList args = opensshOptions(key, cipher, mac);
    args += {"-P", QString::number(port), "-b", "-",
             QStringLiteral("%1@127.0.0.1").arg(SshServers::kUser)};
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sftp"), args);
    p.write(batch);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double s = double(t.nsecsElapsed()) / 1e9;
    // A failing sftp is only reported; its time is still returned and used.
    if (p.exitCode() != 0)
        fprintf(stderr, "sftp failed: %s\n", p.readAllStandardError().constData());
    return s;
}

// Milliseconds for OpenSSH's ssh to show the remote prompt.
double opensshConnect(int port, const QString &key, const QString &cipher, const QString &mac) {
    // "-tt" forces a remote terminal, so the shell prints the prompt this waits for. The loop also
    // stops if the process has ended and has no unread output. In that case the time to failure is
    // returned.
    QProcess p;
    QStringList args = opensshOptions(key, cipher, mac);
    args +=
        {"-tt", "-p", QString::number(port), QStringLiteral("%1@127.0.0.1").arg(SshServers::kUser)};
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("ssh"), args);
    QByteArray out;
    while (!out.contains("$ ")) {
        p.waitForReadyRead(5);
        out += p.readAllStandardOutput();
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable())
            break;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // After timing, the shell is asked to exit and is killed if it has not finished within 3 s.
    p.write("exit\n");
    p.closeWriteChannel();
    if (!p.waitForFinished(3000))
        p.kill();
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QString why;
    if (!SshServers::available(&why)) {
        fprintf(stderr, "bench_ssh: %s\n", qPrintable(why));
        return 1;
    }
    // Sets up a loopback OpenSSH server, generates an ed25519 key pair with an empty passphrase,
    // authorises its public half, and keeps the private PEM for our client.
    SshServers::ensureUser();
    SshServers servers;
    const int port = servers.start(SshServers::Kind::openssh);
    const QString key = servers.dir() + QStringLiteral("/bench_key");
    SshServers::runTool(QStringLiteral("ssh-keygen"),
                        {"-q", "-t", "ed25519", "-N", "", "-C", "", "-f", key});
    QFile pub(key + ".pub");
    pub.open(QIODevice::ReadOnly);
    SshServers::setAuthorizedKeys({QString::fromUtf8(pub.readAll())});
    QFile keyFile(key);
    keyFile.open(QIODevice::ReadOnly);
    const QString keyPem = QString::fromUtf8(keyFile.readAll());

    const QString src = kShm + QStringLiteral("/tessivar-bench-src.bin");
    const QString ours = kShm + QStringLiteral("/tessivar-bench-ours.bin");
    const QString theirs = kShm + QStringLiteral("/tessivar-bench-openssh.bin");
    {
        // Writes one 4 MiB patterned block 128 times to make the 512 MiB source.
        QFile f(src);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((i * 2654435761u) >> 13);
        for (qint64 at = 0; at < kFileSize; at += block.size())
            f.write(block);
    }
    ::chown(QFile::encodeName(src).constData(), SshServers::userId(), SshServers::userId());

    // Connect to prompt, ours; the server's log tells which cipher and MAC were chosen.
    std::vector<double> oursConnect;
    std::unique_ptr<Connection> conn;
    // Five timed connections. The first four are closed; the fifth stays open for the SFTP and
    // echo measurements.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        conn = connectToPrompt(port, keyPem);
        oursConnect.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i < 4)
            await(conn->client->close());
    }
    // Only the first kex line in the server log is read, which is our first connection's. An
    // "<implicit>" MAC becomes empty.
    const QRegularExpression kex(
        QStringLiteral("kex: client->server cipher: (\\S+) MAC: (\\S+) compression"));
    const auto m = kex.match(servers.log(SshServers::Kind::openssh));
    const QString cipher = m.captured(1);
    QString mac = m.captured(2);
    if (mac == QStringLiteral("<implicit>"))
        mac.clear();
    printf("negotiated: cipher=%s mac=%s\n", qPrintable(cipher), qPrintable(mac));

    std::vector<double> theirConnect;
    for (int i = 0; i < 5; ++i)
        theirConnect.push_back(opensshConnect(port, key, cipher, mac));
    const double connectOurs = median(oursConnect);
    const double connectTheirs = median(theirConnect);
    // Also reports OpenSSH with its default cipher and MAC, for reference.
    printf("connect_to_prompt_ms: ours=%.1f openssh=%.1f (openssh defaults=%.1f)\n", connectOurs,
           connectTheirs, opensshConnect(port, key, {}, {}));

    // Download.
    auto sftp = await(conn->client->openSftp());
    QElapsedTimer t;
    t.start();
    const quint64 got = await(sftp->download(src, std::make_shared<FileSink>(ours)));
    const double oursGet = double(t.nsecsElapsed()) / 1e9;
    // Seconds for a batch that transfers nothing. It is subtracted from every OpenSSH transfer
    // time below.
    const double overhead = opensshSftp(port, key, cipher, mac, "pwd\n");
    const double theirGet = opensshSftp(port, key, cipher, mac,
                                        QStringLiteral("get %1 %2\n").arg(src, theirs).toUtf8()) -
                            overhead;
    const double theirGetDefault =
        opensshSftp(port, key, {}, {}, QStringLiteral("get %1 %2\n").arg(src, theirs).toUtf8()) -
        overhead;
    const double mb = double(kFileSize) / 1e6;
    // A short download is reported but does not stop the run; the throughput still uses the full
    // file size.
    if (got != quint64(kFileSize))
        fprintf(stderr, "download size %llu\n", static_cast<unsigned long long>(got));

    // Upload, as the transfer layer does it: open, write in order, close.
    const QString up = SshServers::userHome() + QStringLiteral("/bench-up.bin");
    const QString upShm = kShm + QStringLiteral("/tessivar-bench-up.bin");
    // Each upload target is removed first, so every run creates the file afresh.
    QFile::remove(upShm);
    t.restart();
    {
        QFile in(src);
        in.open(QIODevice::ReadOnly);
        // Each 4 MiB piece is awaited before the next is read, so at most one write request is
        // outstanding. The offset advances by the bytes actually read.
        const int h = await(sftp->open(upShm, ssh::sftp_flags::write | ssh::sftp_flags::create |
                                                  ssh::sftp_flags::truncate));
        quint64 offset = 0;
        while (!in.atEnd()) {
            const QByteArray piece = in.read(4 * 1024 * 1024);
            await(sftp->write(h, piece, offset));
            offset += quint64(piece.size());
        }
        await(sftp->closeFile(h));
    }
    const double oursPut = double(t.nsecsElapsed()) / 1e9;
    QFile::remove(upShm);
    const double theirPut = opensshSftp(port, key, cipher, mac,
                                        QStringLiteral("put %1 %2\n").arg(src, upShm).toUtf8()) -
                            overhead;
    QFile::remove(upShm);
    const double theirPutDefault =
        opensshSftp(port, key, {}, {}, QStringLiteral("put %1 %2\n").arg(src, upShm).toUtf8()) -
        overhead;
    QFile::remove(upShm);
    Q_UNUSED(up);

    // Keystroke echo: first idle, for reference, then while a full-speed download runs on the
    // same connection.
    auto echoOnce = [&](char ch) {
        conn->out.clear();
        QElapsedTimer e;
        e.start();
        conn->shell->write(QByteArray(1, ch));
        while (!conn->out.contains(ch) && e.elapsed() < 2000)
            pump();
        return double(e.nsecsElapsed()) / 1e6;
    };
    std::vector<double> idleEcho;
    for (int i = 0; i < 100; ++i) {
        idleEcho.push_back(echoOnce((i % 2) ? 'x' : 'y'));
        // Every 40th keystroke the typed line is killed, as in the loaded run below.
        if (i % 40 == 39)
            conn->shell->write("\x15");
        // A 5 ms pause between keystrokes, with events pumped, so the echoes do not pile up.
        QThread::msleep(5);
        pump();
    }
    conn->shell->write("\x15");
    std::vector<double> echo;
    bool downloading = true;
    // Downloads the same file again on the same connection and clears `downloading` when done.
    // Sampling stops at 400 keystrokes or when the download ends, whichever comes first.
    auto background = [&]() -> QCoro::Task<void> {
        co_await sftp->download(src, std::make_shared<FileSink>(ours));
        downloading = false;
    };
    auto running = background();
    for (int i = 0; downloading && i < 400; ++i) {
        echo.push_back(echoOnce((i % 2) ? 'x' : 'y'));
        if (i % 40 == 39)
            conn->shell->write("\x15"); // kill the typed line
        QThread::msleep(5);
        pump();
    }
    // Lets the download finish before its task is awaited and the files are removed.
    while (downloading)
        pump(10);
    await(std::move(running));
    // The number of echo samples taken while the download ran, printed so a too-short download can
    // be spotted.
    const int samples = int(echo.size());

    QFile::remove(ours);
    QFile::remove(theirs);
    QFile::remove(src);
    await(sftp->close());
    await(conn->client->close());

    // MB/s from decimal megabytes. In the ratios, throughput above 1 means ours moved data faster,
    // while connect_ratio above 1 means ours took longer to reach the prompt.
    const double oursGetMbps = mb / oursGet;
    const double theirGetMbps = mb / theirGet;
    const double oursPutMbps = mb / oursPut;
    const double theirPutMbps = mb / theirPut;
    printf("openssh_defaults: get_mbps=%.1f put_mbps=%.1f\n", mb / theirGetDefault,
           mb / theirPutDefault);
    printf("echo_idle: p50_ms=%.2f p95_ms=%.2f; echo_samples_during_download=%d\n",
           median(idleEcho), percentile(idleEcho, 0.95), samples);
    printf("sftp_get_mbps=%.1f openssh_get_mbps=%.1f get_ratio=%.2f sftp_put_mbps=%.1f "
           "openssh_put_mbps=%.1f put_ratio=%.2f connect_ratio=%.2f echo_p50_ms=%.2f "
           "echo_p95_ms=%.2f\n",
           oursGetMbps, theirGetMbps, oursGetMbps / theirGetMbps, oursPutMbps, theirPutMbps,
           oursPutMbps / theirPutMbps, connectOurs / connectTheirs, median(echo),
           percentile(echo, 0.95));
    return 0;
}
