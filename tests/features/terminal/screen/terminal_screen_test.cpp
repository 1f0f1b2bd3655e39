#include "../ssh/fake_server_repository.h"
#include "../ssh/ssh_test_support.h"
#include "features/terminal/data/default_ssh_transport.h"
#include "features/terminal/emulator/terminal_model.h"
#include "features/terminal/presentation/screen/terminal_screen_rules.h"
#include "features/terminal/presentation/screen/terminal_screen_state.h"
#include "support/run_task.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::terminal;
using servers::SecretKind;
using test::SshServers;
using test::waitUntil;
using Status = SshSessionStatus;

namespace {
servers::Server sample() {
    servers::Server s;
    s.id = QStringLiteral("a");
    s.label = QStringLiteral("Prod");
    s.host = QStringLiteral("10.0.4.12");
    s.port = 22;
    s.username = QStringLiteral("deploy");
    return s;
}
} // namespace

TEST(TerminalScreenRules, SubtitleAndPartsFollowTheStatus) {
    struct Case {
        Status status;
        const char *text;
        std::uint32_t color;
        TerminalScreenParts parts; // reconnect, disconnect, keys bar, cover, error view
    } cases[] = {
        {Status::idle,
         "○ déconnecté · deploy@10.0.4.12:22",
         0xFF8A8A8A,
         {false, false, false, false, false}},
        {Status::connecting,
         "○ connexion… · deploy@10.0.4.12:22",
         0xFFF5A623,
         {false, true, false, true, false}},
        {Status::connected,
         "● connecté · deploy@10.0.4.12",
         0xFF22E36B,
         {false, true, true, false, false}},
        {Status::error,
         "● erreur · deploy@10.0.4.12:22",
         0xFFFF5555,
         {true, false, false, false, true}},
        {Status::closed,
         "○ déconnecté · deploy@10.0.4.12:22",
         0xFF8A8A8A,
         {true, false, false, false, false}},
    };
    for (const Case &c : cases) {
        const StatusSubtitle s = statusSubtitle(c.status, sample());
        EXPECT_EQ(s.text, QString::fromUtf8(c.text));
        EXPECT_EQ(s.color, c.color) << c.text;
        const TerminalScreenParts p = terminalScreenParts(c.status);
        EXPECT_EQ(std::tie(p.reconnectButton, p.disconnectButton, p.keysBar, p.connectingCover,
                           p.errorView),
                  std::tie(c.parts.reconnectButton, c.parts.disconnectButton, c.parts.keysBar,
                           c.parts.connectingCover, c.parts.errorView))
            << c.text;
    }
    EXPECT_EQ(errorViewMessage(std::nullopt), "Erreur de connexion.");
}

TEST(TerminalScreenRules, OpeningReusesOnlyALiveSessionOfTheSameServer) {
    servers::Server other = sample();
    other.id = QStringLiteral("b");
    EXPECT_FALSE(shouldConnectOnOpen(sample(), Status::connected, sample()));
    EXPECT_FALSE(shouldConnectOnOpen(sample(), Status::connecting, sample()));
    EXPECT_TRUE(shouldConnectOnOpen(sample(), Status::closed, sample()));
    EXPECT_TRUE(shouldConnectOnOpen(sample(), Status::error, sample()));
    EXPECT_TRUE(shouldConnectOnOpen(other, Status::connected, sample()));
    EXPECT_TRUE(shouldConnectOnOpen(std::nullopt, Status::idle, sample()));
}

TEST(TerminalScreenRules, HostKeyDialogsForNewAndChangedKeys) {
    HostKeyPrompt fresh{"h", 2222, "ssh-ed25519", "MD5:aa", HostKeyStatus::unknown, {}};
    const auto n = hostKeyDialogTexts(fresh);
    EXPECT_EQ(n.title, "Nouvelle clé d'hôte");
    EXPECT_EQ(n.titleColor, 0xFFE5E5E5);
    EXPECT_EQ(n.warning,
              "Premier contact avec h:2222. Vérifiez l'empreinte avant de faire confiance.");
    EXPECT_FALSE(n.warningColor);
    EXPECT_EQ(n.rows, (QList<std::pair<QString, QString>>{{"Type", "ssh-ed25519"},
                                                          {"Empreinte", "MD5:aa"}}));
    EXPECT_EQ(n.cancel, "Annuler");
    EXPECT_EQ(n.confirm, "Faire confiance");

    HostKeyPrompt changed{"h", 22, "rsa-sha2-512", "MD5:bb", HostKeyStatus::mismatch, "MD5:aa"};
    const auto m = hostKeyDialogTexts(changed);
    EXPECT_EQ(m.title, "⚠ Clé d'hôte modifiée");
    EXPECT_EQ(m.titleColor, 0xFFFF5555);
    EXPECT_EQ(m.warningColor, 0xFFFF5555);
    EXPECT_TRUE(m.warning.startsWith("La clé de h:22 a changé depuis la dernière connexion."));
    EXPECT_TRUE(m.warning.endsWith("N'acceptez que si vous savez pourquoi elle a changé."));
    ASSERT_EQ(m.rows.size(), 3);
    EXPECT_EQ(m.rows[2], (std::pair<QString, QString>{"Connue", "MD5:aa"}));
    EXPECT_EQ(m.confirm, "Approuver quand même");
}

TEST(TerminalScreenRules, KeysBarChipsAndTheirColours) {
    QStringList labels;
    for (const KeyChip &c : specialKeyChips())
        labels.append(c.label);
    EXPECT_EQ(labels.join(' '), "Esc Tab Ctrl / | ~ ↑ ↓ ← → Home End");
    EXPECT_TRUE(specialKeyChips()[0].accent);
    const ChipColors active = chipColors(false, true), accent = chipColors(true, false),
                     plain = chipColors(false, false);
    EXPECT_EQ(std::tie(active.background, active.border, active.label),
              std::make_tuple(0xFF22E36Bu, 0xFF22E36Bu, 0xFF03150Bu));
    EXPECT_EQ(std::tie(accent.background, accent.border, accent.borderOpacity, accent.label),
              std::make_tuple(0xFF1D1D1Du, 0xFF22E36Bu, 0.5, 0xFF22E36Bu));
    EXPECT_EQ(std::tie(plain.background, plain.border, plain.label),
              std::make_tuple(0xFF1D1D1Du, 0xFF262626u, 0xFFE5E5E5u));
}

// The screen's state over the real controller, transport and terminal model, against the
// loopback sshd.
class TerminalScreenSshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_servers = SshServers::startIfAvailable({SshServers::Kind::openssh}).release();
    }
    static void TearDownTestSuite() {
        delete s_servers;
        s_servers = nullptr;
    }
    void SetUp() override {
        QString why;
        if (!SshServers::available(&why))
            GTEST_SKIP() << why.toStdString();
        server =
            test::testServer(QStringLiteral("srv"), s_servers->port(SshServers::Kind::openssh));
        repo->servers.insert(server.id, server);
        run(repo->setSecret(server.id, SecretKind::password, SshServers::kPassword));
        controller = std::make_shared<SshSessionController>(
            repo, [] { return std::make_shared<DefaultSshTransport>(); },
            std::make_shared<InMemoryKnownHostsStore>(),
            [] { return std::make_unique<TerminalModel>(); });
    }
    void TearDown() override {
        if (controller) {
            run(controller->disconnect());
            controller->dispose();
        }
    }
    static void run(QCoro::Task<void> &&t) { test::run(std::move(t)); }
    TerminalModel &model() { return static_cast<TerminalModel &>(controller->terminal()); }
    bool screenShows(const QString &text) {
        for (int i = 0; i < model().lineCount(); ++i)
            if (model().lineText(i).contains(text))
                return true;
        return false;
    }
    QString dump() {
        QStringList lines;
        for (int i = 0; i < model().lineCount(); ++i)
            lines.append(model().lineText(i));
        return lines.join('\n');
    }
    // A line holding exactly the text: command output, not the echoed command line.
    bool hasLine(const QString &text) {
        for (int i = 0; i < model().lineCount(); ++i)
            if (model().lineText(i) == text)
                return true;
        return false;
    }

    static inline SshServers *s_servers = nullptr;
    std::shared_ptr<test::FakeServerRepository> repo =
        std::make_shared<test::FakeServerRepository>();
    servers::Server server;
    std::shared_ptr<SshSessionController> controller;
};

TEST_F(TerminalScreenSshTest, TrustTypeLeaveReopenAndExit) {
    auto screen = std::make_unique<TerminalScreenState>(controller, server);
    QSignalSpy questions(screen.get(), &TerminalScreenState::hostKeyQuestion);
    QSignalSpy focus(screen.get(), &TerminalScreenState::focusRequested);

    // First contact, refused: the error view with the transport's sentence.
    screen->open();
    EXPECT_TRUE(screen->showConnectingCover());
    ASSERT_TRUE(waitUntil([&] { return questions.size() == 1; }));
    EXPECT_EQ(questions[0][0].toMap().value("title").toString(), "Nouvelle clé d'hôte");
    screen->answerHostKey(false);
    ASSERT_TRUE(waitUntil([&] { return screen->showErrorView(); }));
    EXPECT_EQ(screen->errorMessage(), "Clé d'hôte non approuvée : connexion refusée.");
    EXPECT_TRUE(screen->showReconnect());
    EXPECT_TRUE(screen->subtitle().startsWith("● erreur · "));

    // "Réessayer" asks again through this screen; trusted, the shell comes up with the focus.
    screen->retry();
    ASSERT_TRUE(waitUntil([&] { return questions.size() == 2; }));
    screen->answerHostKey(true);
    ASSERT_TRUE(waitUntil([&] { return screen->connected(); }, 20000));
    EXPECT_EQ(focus.size(), 1);
    EXPECT_TRUE(screen->showKeysBar());
    EXPECT_EQ(screen->terminalModel(), &model());

    ASSERT_TRUE(waitUntil([&] { return screenShows("$"); })) << dump().toStdString(); // prompt
    model().sendText("echo bon");
    model().sendText("jour\r");
    ASSERT_TRUE(waitUntil([&] { return hasLine("bonjour"); })) << dump().toStdString();

    // Ctrl latched from the bar, then "u" on the keyboard: the line is erased remotely.
    screen->sendSpecialKey(int(TermKey::ctrl));
    EXPECT_TRUE(screen->ctrlArmed());
    model().sendText("echo reste");
    EXPECT_TRUE(screen->onTerminalKey(Qt::Key_U, 0, "u"));
    EXPECT_FALSE(screen->ctrlArmed());
    model().sendText("echo ctrlu-ok\r");
    ASSERT_TRUE(waitUntil([&] { return hasLine("ctrlu-ok"); })) << dump().toStdString();
    EXPECT_FALSE(screenShows("reste")) << dump().toStdString();

    // Leaving keeps the session; the same server opened again shows it as it was.
    screen.reset();
    auto again = std::make_unique<TerminalScreenState>(controller, server);
    QSignalSpy noQuestion(again.get(), &TerminalScreenState::hostKeyQuestion);
    again->open();
    test::settle();
    EXPECT_TRUE(again->connected());
    EXPECT_TRUE(noQuestion.isEmpty());

    // A question for a closed screen is answered no without asking.
    HostKeyVerifier verifier = again->verifier();
    again->close();
    EXPECT_FALSE(test::run(verifier(HostKeyPrompt{"h", 1, "t", "f", HostKeyStatus::unknown, {}})));
    EXPECT_TRUE(noQuestion.isEmpty());

    // A remote exit ends in the closed state with the reconnect button.
    model().sendText("exit\r");
    ASSERT_TRUE(waitUntil([&] { return controller->value().status == Status::closed; }));
    EXPECT_TRUE(again->showReconnect());
    EXPECT_EQ(again->subtitle(), "○ déconnecté · " + server.connectionString());
}
