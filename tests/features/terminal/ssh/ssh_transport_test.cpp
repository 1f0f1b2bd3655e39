#include "fake_server_repository.h"
#include "features/terminal/data/default_ssh_transport.h"
#include "ssh_test_support.h"
#include "support/run_task.h"

#include <QRegularExpression>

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
        QString why;
        if (!SshServers::available(&why))
            return;
        SshServers::ensureUser();
        s_servers = new SshServers;
        s_servers->start(Kind::openssh);
        s_servers->start(Kind::dropbear);
    }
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

} // namespace
