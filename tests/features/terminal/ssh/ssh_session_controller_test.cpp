#include "core/async/completion.h"
#include "fake_server_repository.h"
#include "features/terminal/application/ssh_session_controller.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::terminal;
using servers::Server;
using test::run;
using test::settle;
using Status = SshSessionStatus;

namespace {

// What happened to a fake shell; outlives the shell, which the controller owns.
struct ShellLog {
    QByteArray written;
    QList<QPair<int, int>> resizes;
    std::optional<SshShellSession::ChunkHandler> out, err;
    async::Completion finished;
    bool closed = false;
};

struct FakeShell : SshShellSession {
    explicit FakeShell(std::shared_ptr<ShellLog> log) : log(std::move(log)) {}
    void write(const QByteArray &bytes) override { log->written += bytes; }
    void resize(int columns, int rows) override { log->resizes.append({columns, rows}); }
    async::Subscription onStdout(ChunkHandler h) override { return listen(log->out, h); }
    async::Subscription onStderr(ChunkHandler h) override { return listen(log->err, h); }
    QCoro::Task<void> done() override {
        auto c = log->finished;
        co_await c;
    }
    void close() override {
        log->closed = true;
        log->finished.resolve();
    }
    async::Subscription listen(std::optional<ChunkHandler> &slot, ChunkHandler h) {
        slot = h;
        std::weak_ptr<ShellLog> weak = log;
        auto *at = &slot;
        return async::Subscription([weak, at] {
            if (weak.lock())
                at->reset();
        });
    }
    std::shared_ptr<ShellLog> log;
};

// A transport whose attempt ends when the test says so.
struct FakeTransport : SshTransport {
    QCoro::Task<std::unique_ptr<SshShellSession>>
    connect(Server s, std::shared_ptr<servers::ServerRepository>, int r,
            std::shared_ptr<KnownHostsStore> store, HostKeyVerifier v, int c) override {
        server = s;
        rows = r;
        columns = c;
        knownHosts = store;
        verifier = v;
        auto g = gate;
        co_await g;
        if (failure)
            std::rethrow_exception(failure);
        shell = std::make_shared<ShellLog>();
        auto result = std::make_unique<FakeShell>(shell);
        authenticated = true;
        co_return result;
    }
    QCoro::Task<void> dispose() override {
        ++disposed;
        authenticated = false;
        co_return;
    }
    ssh::SshClient *client() const override {
        // Any non-null address stands for "authenticated" here; never dereferenced.
        return authenticated ? reinterpret_cast<ssh::SshClient *>(0x1) : nullptr;
    }

    async::Completion gate;
    std::exception_ptr failure;
    Server server;
    int rows = -1, columns = -1;
    std::shared_ptr<KnownHostsStore> knownHosts;
    HostKeyVerifier verifier;
    std::shared_ptr<ShellLog> shell;
    bool authenticated = false;
    int disposed = 0;
};

struct FakeTerminal : TerminalIo {
    void write(const QByteArray &bytes) override { chunks.append(bytes); }
    void setOutputHandler(OutputHandler h) override { output = h; }
    void setResizeHandler(ResizeHandler h) override { resize = h; }
    int columns() const override { return cols; }
    int rows() const override { return rowCount; }
    QList<QByteArray> chunks;
    OutputHandler output;
    ResizeHandler resize;
    int cols = 80, rowCount = 24;
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() {
        a = server("a");
        b = server("b");
        repo->servers.insert(a.id, a);
        repo->servers.insert(b.id, b);
        controller = std::make_unique<SshSessionController>(
            repo,
            [this] {
                auto t = std::make_shared<FakeTransport>();
                kept.append(t);
                transports.append(t.get());
                return t;
            },
            store,
            [this] {
                auto t = std::make_unique<FakeTerminal>();
                term = t.get();
                return t;
            });
        sub = controller->listen([this](const SshSessionState &s) { states.append(s.status); });
    }
    ~ControllerTest() override {
        // The end of the controller closes its shell; let the waits on it finish.
        controller.reset();
        settle(10);
    }
    static Server server(const char *id) {
        Server s;
        s.id = QString::fromLatin1(id);
        s.label = QStringLiteral("Serveur ") + s.id;
        s.host = s.id + QStringLiteral(".example");
        s.createdAt = LocalDateTime::fromParts(2024, 1, 1);
        s.updatedAt = s.createdAt;
        return s;
    }
    // Starts connect without waiting; returns the task to await later.
    QCoro::Task<void> start(const Server &s, HostKeyVerifier v = {}) {
        auto t = controller->connect(s, v);
        settle();
        return t;
    }
    void succeed(int index) {
        transports[index]->gate.resolve();
        settle(10);
    }
    void fail(int index, std::exception_ptr e) {
        transports[index]->failure = e;
        transports[index]->gate.resolve();
        settle(10);
    }
    Status status() const { return controller->value().status; }

    std::shared_ptr<test::FakeServerRepository> repo =
        std::make_shared<test::FakeServerRepository>();
    std::shared_ptr<KnownHostsStore> store = std::make_shared<InMemoryKnownHostsStore>();
    // Kept alive here after the controller drops them, to look at afterwards.
    QList<std::shared_ptr<FakeTransport>> kept;
    QList<FakeTransport *> transports;
    FakeTerminal *term = nullptr;
    std::unique_ptr<SshSessionController> controller;
    QList<Status> states;
    async::Subscription sub;
    Server a, b;
};

TEST_F(ControllerTest, ConnectsThenReplacesTheSessionForAnotherServer) {
    HostKeyVerifier verifier = [](HostKeyPrompt) -> QCoro::Task<bool> { co_return true; };
    auto first = start(a, verifier);
    EXPECT_EQ(status(), Status::connecting);
    ASSERT_EQ(transports.size(), 1);
    EXPECT_EQ(transports[0]->columns, 80); // the terminal's size before layout
    EXPECT_EQ(transports[0]->rows, 24);
    EXPECT_EQ(transports[0]->knownHosts, store);
    EXPECT_TRUE(transports[0]->verifier);
    EXPECT_EQ(controller->client(), nullptr);
    succeed(0);
    run(std::move(first));
    EXPECT_EQ(status(), Status::connected);
    ASSERT_TRUE(controller->value().connectedAt);
    EXPECT_NE(controller->client(), nullptr);
    // The stored record got the connection time, nothing else.
    const Server stored = repo->servers.value(a.id);
    EXPECT_EQ(stored.lastConnectedAt, controller->value().connectedAt);
    EXPECT_EQ(stored.updatedAt, *controller->value().connectedAt);
    EXPECT_EQ(stored.label, a.label);

    auto shellA = transports[0]->shell;
    auto second = start(b);
    EXPECT_TRUE(shellA->closed);
    EXPECT_EQ(transports[0]->disposed, 1);
    EXPECT_TRUE(transports[1]->verifier); // the remembered one
    succeed(1);
    run(std::move(second));
    EXPECT_EQ(states, (QList<Status>{Status::connecting, Status::connected, Status::connecting,
                                     Status::connected}));
    EXPECT_EQ(controller->server()->id, b.id);
    // A's shell ending late does not touch B's session.
    settle(10);
    EXPECT_EQ(status(), Status::connected);
}

TEST_F(ControllerTest, ASecondConnectDuringAnAttemptIsIgnored) {
    auto first = start(a);
    auto second = start(b);
    run(std::move(second)); // returns at once
    EXPECT_EQ(transports.size(), 1);
    EXPECT_EQ(controller->server()->id, a.id);
    succeed(0);
    run(std::move(first));
    EXPECT_EQ(transports[0]->server.id, a.id);
    EXPECT_EQ(states, (QList<Status>{Status::connecting, Status::connected}));
}

TEST_F(ControllerTest, FailuresEndInErrorWithTheirMessage) {
    const struct {
        std::exception_ptr error;
        QString message;
    } cases[] = {
        {std::make_exception_ptr(SshConnectException("Hôte injoignable : impossible de joindre "
                                                     "a.example:22.")),
         "Hôte injoignable : impossible de joindre a.example:22."},
        {std::make_exception_ptr(std::runtime_error("boom")), "Erreur inattendue : boom"},
    };
    int index = 0;
    for (const auto &c : cases) {
        auto t = start(a);
        fail(index, c.error);
        run(std::move(t));
        EXPECT_EQ(controller->value(), (SshSessionState{Status::error, c.message, std::nullopt}));
        EXPECT_EQ(transports[index]->disposed, 1);
        EXPECT_EQ(controller->client(), nullptr);
        ++index;
    }
    EXPECT_EQ(repo->upserts, 0);
}

TEST_F(ControllerTest, ReconnectUsesTheLastServerAndVerifier) {
    run(controller->reconnect()); // nothing remembered: nothing happens
    EXPECT_TRUE(transports.isEmpty());
    EXPECT_EQ(status(), Status::idle);

    int asked = 0;
    HostKeyVerifier verifier = [&asked](HostKeyPrompt) -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    auto t = start(a, verifier);
    fail(0, std::make_exception_ptr(SshConnectException("x")));
    run(std::move(t));
    auto again = controller->reconnect();
    settle();
    ASSERT_EQ(transports.size(), 2);
    EXPECT_EQ(transports[1]->server.id, a.id);
    run(transports[1]->verifier(HostKeyPrompt{}));
    EXPECT_EQ(asked, 1);
    succeed(1);
    run(std::move(again));
    EXPECT_EQ(status(), Status::connected);
}

TEST_F(ControllerTest, DisconnectDuringAnAttemptDiscardsItsResult) {
    for (bool attemptSucceeds : {true, false}) {
        SCOPED_TRACE(attemptSucceeds);
        const int i = int(transports.size());
        auto t = start(a);
        run(controller->disconnect());
        EXPECT_EQ(status(), Status::closed);
        EXPECT_EQ(transports[i]->disposed, 1);
        if (attemptSucceeds)
            succeed(i);
        else
            fail(i, std::make_exception_ptr(SshConnectException("late")));
        run(std::move(t));
        EXPECT_EQ(status(), Status::closed);
        EXPECT_EQ(controller->value().errorMessage, std::nullopt);
        EXPECT_EQ(controller->client(), nullptr);
        if (attemptSucceeds) {
            EXPECT_TRUE(transports[i]->shell->closed);
        }
        EXPECT_EQ(transports[i]->disposed, 2);
    }
    EXPECT_EQ(repo->upserts, 0);
}

TEST_F(ControllerTest, RemoteCloseEndsInClosedButNotAfterADisconnect) {
    auto t = start(a);
    succeed(0);
    run(std::move(t));
    const auto connectedAt = controller->value().connectedAt;
    transports[0]->shell->finished.resolve(); // the remote side exits
    settle(10);
    EXPECT_EQ(controller->value(), (SshSessionState{Status::closed, std::nullopt, connectedAt}));
    EXPECT_EQ(controller->client(), nullptr);
    EXPECT_EQ(transports[0]->disposed, 1);

    auto t2 = start(a);
    succeed(1);
    run(std::move(t2));
    auto shell = transports[1]->shell;
    run(controller->disconnect());
    const QList<Status> before = states;
    shell->finished.resolve();
    settle(10);
    EXPECT_EQ(states, before);
    EXPECT_EQ(status(), Status::closed);
}

TEST_F(ControllerTest, TerminalTrafficGoesBothWaysAsBytes) {
    // Without a shell, everything is dropped.
    controller->terminal();
    term->output("ls\n");
    term->resize(100, 30, 8, 16);
    controller->sendKey(TermKey::escape);
    auto t = start(a);
    succeed(0);
    run(std::move(t));
    auto shell = transports[0]->shell;
    EXPECT_EQ(shell->written, QByteArray());

    term->output("ls\n");
    term->output("one\r\ntwo\r\nthree\n");
    controller->sendKey(TermKey::arrowUp);
    controller->sendCtrl("c");
    controller->sendCtrl("1");
    controller->sendCtrl(QStringLiteral("é"));
    controller->sendKey(TermKey::ctrl);
    EXPECT_EQ(shell->written, QByteArray("ls\rone\rtwo\rthree\r\x1b[A\x03"
                                         "1\xc3\xa9"));
    term->resize(132, 43, 9, 18);
    EXPECT_EQ(shell->resizes, (QList<QPair<int, int>>{{132, 43}}));

    // Output reaches the terminal as it came: a character split across two chunks is joined
    // by the terminal's decoder, not replaced here.
    const QByteArray e = QStringLiteral("é").toUtf8();
    (*shell->out)(QByteArray("caf") + e.left(1));
    (*shell->err)(e.mid(1) + "!");
    ASSERT_EQ(term->chunks.size(), 2);
    EXPECT_EQ(QString::fromUtf8(term->chunks.join()), QStringLiteral("café!"));
}

TEST_F(ControllerTest, LastConnectedTimeKeepsLaterEditsAndNeverRevivesADeletedServer) {
    auto t = start(a);
    Server edited = a;
    edited.label = QStringLiteral("Renommé");
    repo->servers.insert(a.id, edited); // saved through the form during the attempt
    succeed(0);
    run(std::move(t));
    settle(10);
    EXPECT_EQ(repo->servers.value(a.id).label, QStringLiteral("Renommé"));
    EXPECT_EQ(repo->servers.value(a.id).lastConnectedAt, controller->value().connectedAt);

    auto t2 = start(b);
    repo->servers.remove(b.id);
    succeed(1);
    run(std::move(t2));
    settle(10);
    EXPECT_FALSE(repo->servers.contains(b.id));

    repo->failUpsert = true; // ignored: the session stays connected
    auto t3 = start(a);
    succeed(2);
    run(std::move(t3));
    settle(10);
    EXPECT_EQ(status(), Status::connected);
}

TEST(TerminalKeysTest, SequencesAndControlCharacters) {
    const QList<QPair<TermKey, QByteArray>> sequences = {
        {TermKey::escape, "\x1b"},
        {TermKey::tab, "\t"},
        {TermKey::ctrl, ""},
        {TermKey::arrowUp, "\x1b[A"},
        {TermKey::arrowDown, "\x1b[B"},
        {TermKey::arrowLeft, "\x1b[D"},
        {TermKey::arrowRight, "\x1b[C"},
        {TermKey::slash, "/"},
        {TermKey::pipe, "|"},
        {TermKey::tilde, "~"},
        {TermKey::home, "\x1b[H"},
        {TermKey::end, "\x1b[F"},
    };
    for (const auto &[key, bytes] : sequences)
        EXPECT_EQ(TerminalKeys::sequence(key).toUtf8(), bytes) << int(key);

    const QList<QPair<QString, std::optional<int>>> ctrl = {
        {"", std::nullopt},   {"@", 0x00},          {" ", 0x00},         {"a", 0x01},
        {"A", 0x01},          {"c", 0x03},          {"z", 0x1a},         {"Z", 0x1a},
        {"[", 0x1b},          {"\\", 0x1c},         {"]", 0x1d},         {"^", 0x1e},
        {"_", 0x1f},          {"?", 0x7f},          {"1", std::nullopt}, {"é", std::nullopt},
        {"  ", std::nullopt}, {"[[", std::nullopt}, {"-", std::nullopt},
    };
    for (const auto &[text, code] : ctrl) {
        const std::optional<QString> got = TerminalKeys::ctrl(text);
        if (!code) {
            EXPECT_EQ(got, std::nullopt) << text.toStdString();
        } else {
            ASSERT_TRUE(got) << text.toStdString();
            EXPECT_EQ(*got, QString(QChar(*code))) << text.toStdString();
        }
    }
}

TEST(NormalizePemTest, RewrapsTheFirstBlock) {
    const QString body = QString(70, QLatin1Char('A')) + QStringLiteral("BBBB");
    const QString clean = QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\n") +
                          QString(64, QLatin1Char('A')) + QStringLiteral("\nAAAAAABBBB\n") +
                          QStringLiteral("-----END OPENSSH PRIVATE KEY-----\n");
    const QList<QPair<QString, QString>> cases = {
        {"-----BEGIN OPENSSH PRIVATE KEY----- " + body.left(30) + " " + body.mid(30) +
             " -----END OPENSSH PRIVATE KEY-----",
         clean},
        {"  junk\r\n-----BEGIN OPENSSH PRIVATE KEY-----\r\n" + body.left(40) + "\r\n" +
             body.mid(40) + "\r\n-----END OPENSSH PRIVATE KEY-----\r\ntrailer\n",
         clean},
        // The END line repeats the BEGIN label.
        {"-----BEGIN OPENSSH PRIVATE KEY-----\n" + body + "\n-----END RSA PRIVATE KEY-----", clean},
        {"-----BEGIN RSA PRIVATE KEY-----\n-----END RSA PRIVATE KEY-----",
         "-----BEGIN RSA PRIVATE KEY-----\n\n-----END RSA PRIVATE KEY-----\n"},
        {"  no markers here \n", "no markers here"},
        {"-----begin rsa private key-----\nAAAA\n-----end rsa private key-----",
         "-----begin rsa private key-----\nAAAA\n-----end rsa private key-----"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(normalizePem(input), expected) << input.toStdString();
}

} // namespace
