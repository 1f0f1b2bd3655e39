#include "core/async/completion.h"
#include "fake_server_repository.h"
#include "features/terminal/application/ssh_session_controller.h"
#include "features/terminal/data/default_ssh_transport.h"
#include "ssh_test_support.h"
#include "support/run_task.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <signal.h>

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::terminal;
using servers::AuthType;
using servers::SecretKind;
using test::SshServers;
using test::waitUntil;

namespace {

using Kind = SshServers::Kind;

class SshTransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_servers = SshServers::startIfAvailable({Kind::openssh, Kind::dropbear}).release();
        if (!s_servers)
            return;
        const QString dir = s_servers->dir();
        SshServers::runTool(QStringLiteral("ssh-keygen"),
                            {"-q", "-t", "ed25519", "-N", kPhrase, "-C", "", "-f", dir + "/ed"});
        SshServers::runTool(QStringLiteral("ssh-keygen"), {"-q", "-t", "rsa", "-b", "2048", "-m",
                                                           "PEM", "-N", "", "-f", dir + "/rsa"});
        SshServers::setAuthorizedKeys({QString::fromUtf8(readAll(dir + "/ed.pub")),
                                       QString::fromUtf8(readAll(dir + "/rsa.pub"))});
    }
    static QByteArray readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static inline const QString kPhrase = QStringLiteral("phrase de test");
    static void TearDownTestSuite() {
        delete s_servers;
        s_servers = nullptr;
    }
    void SetUp() override {
        QString why;
        if (!SshServers::available(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_NE(s_servers, nullptr);
    }

    struct Attempt {
        std::unique_ptr<DefaultSshTransport> transport;
        std::unique_ptr<SshShellSession> shell;
        QString error;
    };

    Attempt attempt(const servers::Server &server, std::shared_ptr<KnownHostsStore> store,
                    HostKeyVerifier verifier, int columns = 0, int rows = 0,
                    ssh::SshClientOptions options = {}) {
        Attempt a;
        a.transport = std::make_unique<DefaultSshTransport>(options);
        try {
            a.shell = test::run(
                a.transport->connect(server, repo, rows, std::move(store), verifier, columns));
        } catch (const SshConnectException &e) {
            a.error = e.message;
        }
        return a;
    }

    static HostKeyVerifier accept(QList<HostKeyPrompt> *asked, bool answer = true) {
        return [asked, answer](HostKeyPrompt p) -> QCoro::Task<bool> {
            asked->append(p);
            co_return answer;
        };
    }

    static inline SshServers *s_servers = nullptr;
    std::shared_ptr<test::FakeServerRepository> repo =
        std::make_shared<test::FakeServerRepository>();
};

// Collects a shell's output and runs commands in it.
struct ShellReader {
    explicit ShellReader(SshShellSession &shell) : shell(shell) {
        sub = shell.onStdout([this](const QByteArray &b) { out += b; });
    }
    // Runs a shell expression and returns what it prints; the tag never appears followed by
    // ":" in the echoed command line.
    QString ask(const QByteArray &expression, const QString &tag) {
        shell.write("printf '%s:%s:E\\n' " + tag.toUtf8() + " \"$(" + expression + ")\"\r");
        const QRegularExpression re(tag + QStringLiteral(":([^:\r\n]*):E"));
        QString found;
        waitUntil([&] {
            auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch())
                found = m.captured(1);
            return m.hasMatch();
        });
        return found;
    }
    SshShellSession &shell;
    QByteArray out;
    async::Subscription sub;
};

TEST_F(SshTransportTest, PasswordLoginAsksForTheHostKeyOnceAndOpensAn80By24Shell) {
    for (Kind kind : {Kind::openssh, Kind::dropbear}) {
        SCOPED_TRACE(kind == Kind::openssh ? "openssh" : "dropbear");
        const auto server = test::testServer(QStringLiteral("pw"), s_servers->port(kind));
        repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
        auto store = std::make_shared<InMemoryKnownHostsStore>();
        QList<HostKeyPrompt> asked;
        Attempt a = attempt(server, store, accept(&asked));
        ASSERT_EQ(a.error, QString());
        ASSERT_TRUE(a.shell);
        EXPECT_NE(a.transport->client(), nullptr);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].status, HostKeyStatus::unknown);
        EXPECT_EQ(asked[0].keyType, QStringLiteral("ssh-ed25519"));
        EXPECT_EQ(asked[0].fingerprint, s_servers->hostKeyMd5(kind));
        EXPECT_EQ(asked[0].knownFingerprint, std::nullopt);
        EXPECT_EQ(test::run(store->fingerprintFor(server.host, server.port)),
                  s_servers->hostKeyMd5(kind));

        ShellReader reader(*a.shell);
        EXPECT_EQ(reader.ask("stty size", "SZ"), QStringLiteral("24 80"));
        a.shell->resize(100, 30);
        EXPECT_EQ(reader.ask("stty size", "TZ"), QStringLiteral("30 100"));
        test::run(a.transport->dispose());
        EXPECT_EQ(a.transport->client(), nullptr);
        test::run(a.transport->dispose()); // twice is harmless

        // Known now: nothing asked.
        Attempt again = attempt(server, store, accept(&asked), 120, 40);
        EXPECT_EQ(again.error, QString());
        EXPECT_EQ(asked.size(), 1);
        ShellReader r2(*again.shell);
        EXPECT_EQ(r2.ask("stty size", "SZ"), QStringLiteral("40 120"));
        test::run(again.transport->dispose());
    }
}

TEST_F(SshTransportTest, PrivateKeysAreAcceptedInTheFormsUsersPasteThem) {
    const QString ed = QString::fromUtf8(readAll(s_servers->dir() + "/ed"));
    const QString rsa = QString::fromUtf8(readAll(s_servers->dir() + "/rsa"));
    ASSERT_TRUE(ed.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"));
    ASSERT_TRUE(rsa.startsWith("-----BEGIN RSA PRIVATE KEY-----")); // PKCS#1
    QString crlf = rsa;
    crlf.replace("\n", "\r\n");
    const struct {
        const char *name;
        QString key;
        std::optional<QString> passphrase;
    } cases[] = {
        {"ed25519 with passphrase", ed, kPhrase},
        {"pkcs1 rsa", rsa, std::nullopt},
        {"ed25519 on one line", QString(ed).replace("\n", " "), kPhrase},
        {"rsa with CRLF and spaces around", "  \r\n" + crlf + "\r\n  ", QString()},
    };
    for (Kind kind : {Kind::openssh, Kind::dropbear}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::openssh ? " openssh" : " dropbear"));
            const auto server = test::testServer(QStringLiteral("key"), s_servers->port(kind),
                                                 AuthType::privateKey);
            repo->secrets.clear();
            repo->setSecretNow(server.id, SecretKind::privateKey, c.key);
            if (c.passphrase)
                repo->setSecretNow(server.id, SecretKind::passphrase, *c.passphrase);
            QList<HostKeyPrompt> asked;
            Attempt a = attempt(server, nullptr, accept(&asked));
            EXPECT_EQ(a.error, QString());
            EXPECT_TRUE(a.shell);
            EXPECT_EQ(asked.size(), 1); // no store given: a fresh one for this attempt
            test::run(a.transport->dispose());
        }
    }
}

TEST_F(SshTransportTest, EachFailureEndsInItsSentence) {
    const QString ed = QString::fromUtf8(readAll(s_servers->dir() + "/ed"));
    const int port = s_servers->port(Kind::openssh);
    const QString invalidKey = QStringLiteral("Clé privée invalide ou passphrase incorrecte.");
    const int closedPort = SshServers::unusedPort();
    const struct {
        const char *name;
        int port;
        AuthType auth;
        QMap<SecretKind, QString> secrets;
        QString expected;
    } cases[] = {
        {"wrong password",
         port,
         AuthType::password,
         {{SecretKind::password, "not-it"}},
         "Authentification refusée : identifiants ou clé invalides."},
        {"empty password",
         port,
         AuthType::password,
         {{SecretKind::password, ""}},
         "Aucun mot de passe enregistré pour ce serveur."},
        {"no password",
         port,
         AuthType::password,
         {},
         "Aucun mot de passe enregistré pour ce serveur."},
        {"no key",
         port,
         AuthType::privateKey,
         {},
         "Aucune clé privée enregistrée pour ce serveur."},
        {"wrong passphrase",
         port,
         AuthType::privateKey,
         {{SecretKind::privateKey, ed}, {SecretKind::passphrase, "nope"}},
         invalidKey},
        // Must fail, not prompt on a terminal.
        {"encrypted key without passphrase",
         port,
         AuthType::privateKey,
         {{SecretKind::privateKey, ed}},
         invalidKey},
        {"key without BEGIN and END",
         port,
         AuthType::privateKey,
         {{SecretKind::privateKey, ed.section('\n', 1, -3)}, {SecretKind::passphrase, kPhrase}},
         invalidKey},
        {"closed port",
         closedPort,
         AuthType::password,
         {{SecretKind::password, "x"}},
         QStringLiteral("Hôte injoignable : impossible de joindre 127.0.0.1:%1.").arg(closedPort)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = test::testServer(QStringLiteral("f"), c.port, c.auth);
        repo->secrets.clear();
        for (auto it = c.secrets.begin(); it != c.secrets.end(); ++it)
            repo->setSecretNow(server.id, it.key(), it.value());
        const int connectionsBefore =
            s_servers->log(Kind::openssh).count("Connection from 127.0.0.1");
        QList<HostKeyPrompt> asked;
        Attempt a = attempt(server, nullptr, accept(&asked));
        EXPECT_EQ(a.error, c.expected);
        EXPECT_EQ(a.transport->client(), nullptr);
        if (c.port == port) { // secrets are read once the socket is connected
            EXPECT_TRUE(waitUntil([&] {
                return s_servers->log(Kind::openssh).count("Connection from 127.0.0.1") >
                       connectionsBefore;
            }));
        }
    }
}

TEST_F(SshTransportTest, ARefusedHostKeySendsNoCredentialsAndStoresNothing) {
    const auto server = test::testServer(QStringLiteral("hk"), s_servers->port(Kind::openssh));
    repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
    auto store = std::make_shared<InMemoryKnownHostsStore>();
    const int authBefore = s_servers->log(Kind::openssh).count("userauth-request");
    QList<HostKeyPrompt> asked;
    for (HostKeyVerifier v : {accept(&asked, false), HostKeyVerifier()}) {
        Attempt a = attempt(server, store, v);
        EXPECT_EQ(a.error, QStringLiteral("Clé d'hôte non approuvée : connexion refusée."));
    }
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(test::run(store->fingerprintFor(server.host, server.port)), std::nullopt);
    QThread::msleep(200); // let the server write what it saw
    EXPECT_EQ(s_servers->log(Kind::openssh).count("userauth-request"), authBefore);

    // A changed key: asked with both fingerprints; refused, the old one stays.
    const QString old = s_servers->hostKeyMd5(Kind::dropbear);
    test::run(store->trust(server.host, server.port, old));
    Attempt changed = attempt(server, store, accept(&asked, false));
    EXPECT_EQ(changed.error, QStringLiteral("Clé d'hôte non approuvée : connexion refusée."));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1].status, HostKeyStatus::mismatch);
    EXPECT_EQ(asked[1].knownFingerprint, old);
    EXPECT_EQ(asked[1].fingerprint, s_servers->hostKeyMd5(Kind::openssh));
    EXPECT_EQ(test::run(store->fingerprintFor(server.host, server.port)), old);
}

TEST_F(SshTransportTest, DisposingTheTransportEndsAnAttemptWaitingForTheUser) {
    const auto server = test::testServer(QStringLiteral("wait"), s_servers->port(Kind::openssh));
    repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
    auto never = std::make_shared<async::Completion>(); // the user never answers
    bool asked = false;
    HostKeyVerifier verifier = [never, &asked](HostKeyPrompt) -> QCoro::Task<bool> {
        asked = true;
        co_await *never;
        co_return true;
    };
    DefaultSshTransport transport;
    std::optional<QString> error;
    bool finished = false;
    auto attemptTask = [&]() -> QCoro::Task<void> {
        try {
            co_await transport.connect(server, repo, 24, nullptr, verifier, 80);
        } catch (const SshConnectException &e) {
            error = e.message;
        }
        finished = true;
    };
    auto running = attemptTask();
    ASSERT_TRUE(waitUntil([&] { return asked; }));
    QThread::msleep(300);
    test::settle();
    EXPECT_FALSE(finished); // the handshake waits for the answer
    test::run(transport.dispose());
    EXPECT_TRUE(waitUntil([&] { return finished; }, 3000));
    EXPECT_TRUE(error && error->startsWith("Connexion interrompue pendant l'authentification : "))
        << error.value_or("(none)").toStdString();
    EXPECT_EQ(transport.client(), nullptr);
}

TEST_F(SshTransportTest, ClosedConnectionsLeaveNothingOpenOnEitherSide) {
    const auto server = test::testServer(QStringLiteral("bye"), s_servers->port(Kind::openssh));
    repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
    // The server ends the connection on a clean close or, when our socket closes with unread
    // bytes, on a reset.
    static const QRegularExpression ended(
        QStringLiteral("Connection closed by 127.0.0.1|Read error from remote host 127.0.0.1"));
    const auto closedBy = [&] { return int(s_servers->log(Kind::openssh).count(ended)); };
    const auto openShell = [&] {
        QList<HostKeyPrompt> asked;
        Attempt a = attempt(server, std::make_shared<InMemoryKnownHostsStore>(), accept(&asked));
        EXPECT_TRUE(a.shell) << a.error.toStdString();
        if (a.shell) {
            ShellReader reader(*a.shell);
            EXPECT_EQ(reader.ask("echo up", "UP"), QStringLiteral("up"));
        }
        return a;
    };

    // A disconnect closes the socket: the server sees the connection end.
    Attempt a = openShell();
    int before = closedBy();
    test::run(a.transport->dispose());
    EXPECT_TRUE(waitUntil([&] { return closedBy() > before; }));

    // On the way out, sessions still held (as the application's services hold them at exit)
    // are ended and their threads finish.
    Attempt b = openShell();
    before = closedBy();
    EXPECT_TRUE(ssh::finishIoThreads(std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([&] { return closedBy() > before; }));
    test::run(b.transport->dispose());
}

TEST_F(SshTransportTest, AnRsaHostKeyIsNamedByTheNegotiatedAlgorithm) {
    SshServers rsaOnly;
    const auto server = test::testServer(QStringLiteral("rsa"), rsaOnly.start(Kind::openssh, true));
    repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
    QList<HostKeyPrompt> asked;
    Attempt a = attempt(server, nullptr, accept(&asked));
    EXPECT_EQ(a.error, QString());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].keyType, QStringLiteral("rsa-sha2-512"));
    EXPECT_EQ(asked[0].fingerprint, rsaOnly.hostKeyMd5(Kind::openssh));
    test::run(a.transport->dispose());
}

TEST_F(SshTransportTest, KeepAlivesFollowAuthenticationAndASilentPeerEndsTheSession) {
    SshServers own; // paused below: not the shared one
    const auto server = test::testServer(QStringLiteral("ka"), own.start(Kind::openssh));
    repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
    ssh::SshClientOptions options;
    options.keepAliveInterval = std::chrono::milliseconds(400);
    options.keepAliveMaxMissed = 3;
    QList<HostKeyPrompt> asked;
    // Started before the attempt, so it bounds the time since authentication from above
    // however long the shell takes to open on a loaded machine.
    QElapsedTimer sinceAuthenticated;
    sinceAuthenticated.start();
    Attempt a = attempt(server, nullptr, accept(&asked), 80, 24, options);
    ASSERT_EQ(a.error, QString());
    EXPECT_EQ(own.log(Kind::openssh).count("keepalive@openssh.com"), 0);
    EXPECT_TRUE(
        waitUntil([&] { return own.log(Kind::openssh).count("keepalive@openssh.com") >= 3; }));
    // One request per interval, not a burst.
    QThread::msleep(1000);
    test::settle();
    const int seen = own.log(Kind::openssh).count("keepalive@openssh.com");
    EXPECT_LE(seen, int(sinceAuthenticated.elapsed() / 400) + 1);

    bool done = false;
    auto watch = [&]() -> QCoro::Task<void> {
        co_await a.shell->done();
        done = true;
    };
    auto task = watch();
    own.pause(Kind::openssh);
    EXPECT_TRUE(waitUntil([&] { return done; }, 8000));
    own.resume(Kind::openssh);
    ASSERT_NE(a.transport->client(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return a.transport->client()->isClosed(); }));
    EXPECT_TRUE(a.transport->client()->closeReason().contains("keep-alive"));
    test::run(a.transport->dispose());
}

// Records what the controller writes to the terminal, and plays the terminal's side.
struct RecordingTerminal : TerminalIo {
    void write(const QByteArray &bytes) override { received += bytes; }
    void setOutputHandler(OutputHandler h) override { output = h; }
    void setResizeHandler(ResizeHandler h) override { resize = h; }
    int columns() const override { return 80; }
    int rows() const override { return 24; }
    QByteArray received;
    OutputHandler output;
    ResizeHandler resize;
};

TEST_F(SshTransportTest, TheControllerDrivesARealShell) {
    for (Kind kind : {Kind::openssh, Kind::dropbear}) {
        SCOPED_TRACE(kind == Kind::openssh ? "openssh" : "dropbear");
        const auto server = test::testServer(QStringLiteral("ctl"), s_servers->port(kind));
        repo->servers.insert(server.id, server);
        repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
        RecordingTerminal *term = nullptr;
        SshSessionController controller(
            repo, [] { return std::make_shared<DefaultSshTransport>(); },
            std::make_shared<InMemoryKnownHostsStore>(),
            [&term] {
                auto t = std::make_unique<RecordingTerminal>();
                term = t.get();
                return t;
            });
        QList<HostKeyPrompt> asked;
        test::run(controller.connect(server, accept(&asked)));
        ASSERT_EQ(controller.value().status, SshSessionStatus::connected)
            << controller.value().errorMessage.value_or("").toStdString();
        ASSERT_NE(controller.client(), nullptr);

        // Runs a shell expression typed through the terminal and returns what it printed.
        auto ask = [&](const QByteArray &expression, const QString &tag) {
            term->output(QStringLiteral("printf '%s:%s:E\\n' %1 \"$(%2)\"\n")
                             .arg(tag, QString::fromUtf8(expression)));
            const QRegularExpression re(tag + QStringLiteral(":([^:\r\n]*):E"));
            QString found;
            waitUntil([&] {
                auto m = re.match(QString::fromUtf8(term->received));
                found = m.captured(1);
                return m.hasMatch();
            });
            return found;
        };
        EXPECT_EQ(ask("stty size", "S1"), QStringLiteral("24 80"));
        term->resize(100, 30, 9, 18);
        EXPECT_EQ(ask("stty size", "S2"), QStringLiteral("30 100"));

        // Special keys, Ctrl combinations and a CRLF paste, read back byte for byte.
        term->output("printf '%s:%s:E\\n' OD \"$(stty raw -echo; printf 'RD:%s:E' Y >&2; "
                     "head -c 35 | od -An -tx1 | tr -d ' \\n'; stty sane)\"\n");
        ASSERT_TRUE(waitUntil([&] { return term->received.contains("RD:Y:E"); }));
        for (TermKey key :
             {TermKey::escape, TermKey::tab, TermKey::ctrl, TermKey::arrowUp, TermKey::arrowDown,
              TermKey::arrowLeft, TermKey::arrowRight, TermKey::slash, TermKey::pipe,
              TermKey::tilde, TermKey::home, TermKey::end})
            controller.sendKey(key);
        for (const char *c : {"c", "?", "[", " ", "d", "1"})
            controller.sendCtrl(QString::fromLatin1(c));
        controller.sendCtrl(QStringLiteral("é"));
        term->output("x\r\ny\n");
        const QRegularExpression od(QStringLiteral("OD:([0-9a-f]*):E"));
        ASSERT_TRUE(
            waitUntil([&] { return od.match(QString::fromUtf8(term->received)).hasMatch(); }));
        EXPECT_EQ(od.match(QString::fromUtf8(term->received)).captured(1),
                  QStringLiteral("1b091b5b411b5b421b5b441b5b432f7c7e1b5b481b5b46"
                                 "037f1b000431c3a9780d790d"));

        // The remote shell exits: closed, with the connection time kept and no client.
        const auto connectedAt = controller.value().connectedAt;
        term->output("exit\n");
        EXPECT_TRUE(
            waitUntil([&] { return controller.value().status == SshSessionStatus::closed; }));
        EXPECT_EQ(controller.value().connectedAt, connectedAt);
        EXPECT_TRUE(waitUntil([&] { return controller.client() == nullptr; }));
        EXPECT_EQ(repo->servers.value(server.id).lastConnectedAt, connectedAt);
    }
}

// Collects downloaded bytes.
struct MemorySink : ssh::SftpSink {
    void write(QByteArrayView bytes) override { data.append(bytes); }
    QByteArray data;
};

TEST_F(SshTransportTest, SftpListsStatsDownloadsUploadsAndReportsStatusCodes) {
    for (Kind kind : {Kind::openssh, Kind::dropbear}) {
        SCOPED_TRACE(kind == Kind::openssh ? "openssh" : "dropbear");
        const auto server = test::testServer(QStringLiteral("sftp"), s_servers->port(kind));
        repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
        QList<HostKeyPrompt> asked;
        Attempt a = attempt(server, nullptr, accept(&asked));
        ASSERT_EQ(a.error, QString());

        const QString home = SshServers::userHome();
        QByteArray content(6 * 1024 * 1024 + 12345, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7919) >> 3);
        {
            QFile f(home + "/big.bin");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        ASSERT_EQ(::chown(QFile::encodeName(home + "/big.bin").constData(), SshServers::userId(),
                          SshServers::userId()),
                  0);
        QFile::remove(home + "/up.bin");

        std::unique_ptr<ssh::SftpClient> sftp = test::run(a.transport->client()->openSftp());
        const QList<ssh::SftpName> names = test::run(sftp->list(home));
        QStringList raw;
        for (const auto &n : names) {
            raw.append(n.name);
            if (n.name == "big.bin") {
                EXPECT_EQ(n.attributes.size, quint64(content.size()));
            }
        }
        EXPECT_TRUE(raw.contains(".")); // dropping it is the caller's business
        EXPECT_TRUE(raw.contains("big.bin"));

        const ssh::SftpAttributes st = test::run(sftp->stat(home + "/big.bin"));
        EXPECT_EQ(st.size, quint64(content.size()));
        ASSERT_TRUE(st.permissions);
        EXPECT_TRUE(*st.permissions & 0100000); // a regular file
        EXPECT_TRUE(st.modifiedAt);

        auto sink = std::make_shared<MemorySink>();
        QList<quint64> progress;
        const quint64 total = test::run(
            sftp->download(home + "/big.bin", sink, [&](quint64 n) { progress.append(n); }));
        EXPECT_EQ(total, quint64(content.size()));
        EXPECT_TRUE(sink->data == content);
        ASSERT_GE(progress.size(), 2);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.last(), quint64(content.size()));

        const int h = test::run(sftp->open(home + "/up.bin", ssh::sftp_flags::write |
                                                                 ssh::sftp_flags::create |
                                                                 ssh::sftp_flags::truncate));
        for (qsizetype at = 0; at < content.size(); at += 1000000)
            test::run(sftp->write(h, content.mid(at, 1000000), quint64(at)));
        test::run(sftp->closeFile(h));
        EXPECT_TRUE(readAll(home + "/up.bin") == content);

        try {
            test::run(sftp->open("/etc/tessivar-denied", ssh::sftp_flags::write |
                                                             ssh::sftp_flags::create |
                                                             ssh::sftp_flags::truncate));
            ADD_FAILURE() << "no permission error";
        } catch (const ssh::SftpStatusError &e) {
            EXPECT_EQ(e.code(), 3);
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("SftpStatusError: %1 (code 3)").arg(e.message()));
            EXPECT_FALSE(e.message().isEmpty());
        }
        for (const QString &missing : {home + "/missing", home + "/missing/dir"}) {
            try {
                test::run(sftp->stat(missing));
                ADD_FAILURE() << "no error for " << missing.toStdString();
            } catch (const ssh::SftpStatusError &e) {
                EXPECT_EQ(e.code(), 2) << e.what();
            }
        }
        // Another channel on the same connection still works after the errors.
        auto second = test::run(a.transport->client()->openSftp());
        EXPECT_EQ(test::run(second->stat(home + "/up.bin")).size, quint64(content.size()));
        test::run(second->close());
        test::run(sftp->close());
        test::run(a.transport->dispose());
    }
}

// Drops what it receives.
struct CountingSink : ssh::SftpSink {
    void write(QByteArrayView bytes) override { count += bytes.size(); }
    std::atomic<qint64> count{0};
};

TEST_F(SshTransportTest, TheShellKeepsAnsweringDuringADownload) {
    const auto server = test::testServer(QStringLiteral("busy"), s_servers->port(Kind::openssh));
    repo->setSecretNow(server.id, SecretKind::password, SshServers::kPassword);
    QList<HostKeyPrompt> asked;
    Attempt a = attempt(server, nullptr, accept(&asked));
    ASSERT_EQ(a.error, QString());
    const QString big = QStringLiteral("/dev/shm/tessivar-test-busy.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray block(1024 * 1024, 'z');
        for (int i = 0; i < 256; ++i)
            f.write(block);
    }
    ShellReader reader(*a.shell);
    EXPECT_EQ(reader.ask("echo ready", "R0"), QStringLiteral("ready"));

    auto sftp = test::run(a.transport->client()->openSftp());
    auto sink = std::make_shared<CountingSink>();
    bool downloaded = false;
    auto download = [&]() -> QCoro::Task<void> {
        co_await sftp->download(big, sink);
        downloaded = true;
    };
    auto running = download();
    ASSERT_TRUE(waitUntil([&] { return sink->count > 0; }));
    // A round trip through the shell while the transfer is still under way.
    EXPECT_EQ(reader.ask("echo 1", "B1"), QStringLiteral("1"));
    const qint64 whenAnswered = sink->count;
    EXPECT_LT(whenAnswered, 256 * 1024 * 1024) << "the shell answered only after the download";
    EXPECT_TRUE(waitUntil([&] { return downloaded; }, 60000));
    EXPECT_EQ(sink->count, 256 * 1024 * 1024);
    QFile::remove(big);
    test::run(a.transport->dispose());
}

} // namespace
