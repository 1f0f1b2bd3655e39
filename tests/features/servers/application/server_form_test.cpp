/*
 * Tests the server form rules and the save path. Pure helpers parse tags, validate fields, turn a
 * stored server into form input and build a Server from that input, either fresh or on top of the
 * stored record. The ServerFormSave fixture adds a BoxServerRepository over a real box in a
 * temporary directory and a fake secret store, to check what saveServer writes and in which order.
 */
#include "core/storage/box_store.h"
#include "features/servers/application/server_form.h"
#include "features/servers/data/box_server_repository.h"
#include "support/fake_secret_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::servers;
using test::run;

// Tags are split on commas and trimmed, and empty pieces are dropped. Duplicates, case and inner
// spaces are kept.
TEST(ServerFormRules, ParseTags) {
    struct Case {
        const char *text;
        QStringList tags;
    };
    const Case cases[] = {
        {" web, ,nginx ,  web,", {"web", "nginx", "web"}},
        {"", {}},
        {" , ,", {}},
        {"Prod,prod", {"Prod", "prod"}},
        {"a b, c", {"a b", "c"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseTags(QString::fromUtf8(c.text)), c.tags) << c.text;
}

TEST(ServerFormRules, Validators) {
    struct Case {
        const char *text;
        const char *required;
        const char *port;
    };
    // validateRequired returns "Requis" for empty or blank text. validatePort accepts only digits
    // with a value from 1 to 65535, so leading zeros pass, while a sign, letters or a value too
    // large for any integer type are refused.
    const Case cases[] = {
        {"", "Requis", "Invalid"}, {"   ", "Requis", "Invalid"},
        {"0", "", "Invalid"},      {"65536", "", "Invalid"},
        {"65535", "", ""},         {"1", "", ""},
        {"0022", "", ""},          {"22a", "", "Invalid"},
        {"-1", "", "Invalid"},     {"99999999999999", "", "Invalid"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(validateRequired(c.text), c.required) << c.text;
        EXPECT_EQ(validatePort(c.text), c.port) << c.text;
    }
}

TEST(ServerFormRules, NewServerWithOnlyNameHostAndUser) {
    ServerFormInput in = formInputFor(std::nullopt);
    in.label = "  web-01 ";
    in.host = " 10.0.4.12";
    in.username = "deploy ";
    // Only label, host and username are filled in; everything else keeps what
    // formInputFor(std::nullopt) put there.
    ASSERT_TRUE(validateServerForm(in).isValid());

    const auto now = LocalDateTime::fromParts(2025, 3, 1, 9, 30, 0, 120417);
    // For a new server the id comes from the last argument, and both timestamps come from now.
    const Server s = buildServer(in, std::nullopt, now, "id-1");
    EXPECT_EQ(s.id, "id-1");
    EXPECT_EQ(s.label, "web-01");
    EXPECT_EQ(s.host, "10.0.4.12");
    EXPECT_EQ(s.username, "deploy");
    // These are the defaults a new form starts with: port 22, the default colour, password auth,
    // and no group, MAC, notes or tags.
    EXPECT_EQ(s.port, 22);
    EXPECT_EQ(s.color, 0xFF22E36Bu);
    EXPECT_EQ(s.authType, AuthType::password);
    EXPECT_EQ(s.group, std::nullopt);
    EXPECT_EQ(s.macAddress, std::nullopt);
    EXPECT_EQ(s.notes, std::nullopt);
    EXPECT_TRUE(s.tags.isEmpty());
    EXPECT_EQ(s.broadcastAddress, QString("255.255.255.255"));
    EXPECT_EQ(s.createdAt, now);
    EXPECT_EQ(s.updatedAt, now);
    EXPECT_EQ(s.lastConnectedAt, std::nullopt);
}

TEST(ServerFormRules, EditingKeepsIdentityAndClearsVnc) {
    Server stored;
    stored.id = "keep";
    stored.label = "db";
    stored.host = "h";
    stored.port = 2222;
    stored.username = "u";
    stored.authType = AuthType::privateKey;
    stored.group = "prod";
    stored.tags = {"a", "b"};
    stored.macAddress = "aa-bb-cc-dd-ee-ff";
    stored.vncHost = "vnc";
    stored.vncPort = 5900;
    stored.color = 0xFF123456; // not one of the swatches: kept
    stored.createdAt = LocalDateTime::fromParts(2024, 1, 1);
    stored.updatedAt = LocalDateTime::fromParts(2024, 2, 1);
    stored.lastConnectedAt = LocalDateTime::fromParts(2024, 3, 1);

    // formInputFor renders stored values as text: tags joined with ", " and the port as digits.
    ServerFormInput in = formInputFor(stored);
    EXPECT_EQ(in.tags, "a, b");
    EXPECT_EQ(in.port, "2222");
    EXPECT_EQ(in.broadcastAddress, "255.255.255.255"); // shown again when none is stored
    // A blank broadcast in the form is saved as no broadcast at all, as checked below.
    in.broadcastAddress = "  ";

    const auto now = LocalDateTime::fromParts(2025, 1, 1);
    // When editing, the id argument is ignored. id, createdAt and lastConnectedAt come from the
    // stored server and updatedAt from now, while the VNC fields are not carried over.
    const Server s = buildServer(in, stored, now, "unused");
    EXPECT_EQ(s.id, "keep");
    EXPECT_EQ(s.createdAt, stored.createdAt);
    EXPECT_EQ(s.lastConnectedAt, stored.lastConnectedAt);
    EXPECT_EQ(s.updatedAt, now);
    EXPECT_EQ(s.vncHost, std::nullopt);
    EXPECT_EQ(s.vncPort, std::nullopt);
    EXPECT_EQ(s.broadcastAddress, std::nullopt);
    EXPECT_EQ(s.color, 0xFF123456u);
    EXPECT_EQ(s.tags, QStringList({"a", "b"}));
    EXPECT_EQ(s.port, 2222);
    EXPECT_EQ(s.authType, AuthType::privateKey);
}

TEST(ServerFormRules, NewIdsAreVersion4UuidsInLowerCase) {
    static const QRegularExpression uuid4(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    // Two ids in a row must differ, which shows the id is generated and not fixed.
    const QString a = newServerId();
    EXPECT_TRUE(uuid4.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, newServerId());
}

class ServerFormSave : public test::TempDirTest {
protected:
    // Uses a real BoxStore, so records go through the same file format as the storage tests.
    // Secrets go to the fake store, which logs each call.
    void SetUp() override {
        m_store.initialise(path());
        m_secrets = std::make_shared<test::FakeSecretStore>();
        m_repo = std::make_unique<BoxServerRepository>(
            run(m_store.openBox(QStringLiteral("servers"))), m_secrets);
    }
    // Reads back through the repository. A missing id fails the test and returns a default Server,
    // so the caller's checks fail too instead of crashing.
    Server saved(const QString &id) {
        for (const Server &s : m_repo->readAll())
            if (s.id == id)
                return s;
        ADD_FAILURE() << "not stored";
        return {};
    }
    // Password and private key are both filled in, so a test can see which one a save actually
    // writes. The password keeps its surrounding spaces to show that secrets are not trimmed.
    ServerFormInput input(AuthType type) {
        ServerFormInput in = formInputFor(std::nullopt);
        in.label = "web";
        in.host = "h";
        in.username = "u";
        in.authType = type;
        in.password = " pw ";
        in.privateKey = "-----BEGIN KEY-----\n";
        return in;
    }

    storage::BoxStore m_store;
    std::shared_ptr<test::FakeSecretStore> m_secrets;
    std::unique_ptr<BoxServerRepository> m_repo;
};

TEST_F(ServerFormSave, StoresRecordThenOnlyTheSecretsOfItsMethodUntrimmed) {
    const auto now = LocalDateTime::now();
    ServerFormInput in = input(AuthType::privateKey);
    in.passphrase = "phrase";
    run(saveServer(*m_repo, buildServer(in, std::nullopt, now, "s1"), in));
    EXPECT_EQ(saved("s1").label, "web");
    // With the private-key method, only the key and the passphrase are written, in that order, and
    // the password is not.
    EXPECT_EQ(m_secrets->calls,
              QStringList({"write srv_s1_privateKey", "write srv_s1_passphrase"}));

    // Switching back to the password method keeps the key and stores the password as typed.
    in = input(AuthType::password);
    // Editing goes through buildServer with the saved record, so the id stays s1 and the secret
    // keys keep the srv_s1_ prefix.
    run(saveServer(*m_repo, buildServer(in, saved("s1"), now, "unused"), in));
    EXPECT_EQ(m_secrets->values.value("srv_s1_password"), " pw ");
    EXPECT_EQ(m_secrets->values.value("srv_s1_privateKey"), "-----BEGIN KEY-----\n");

    // loadServerSecrets returns the password from the second save and the passphrase from the
    // first.
    const auto secrets = run(loadServerSecrets(*m_repo, "s1"));
    EXPECT_EQ(secrets.password, QString(" pw "));
    EXPECT_EQ(secrets.passphrase, QString("phrase"));
}

TEST_F(ServerFormSave, EmptySecretFieldsWriteNothing) {
    ServerFormInput in = input(AuthType::password);
    in.password.clear();
    run(saveServer(*m_repo, buildServer(in, std::nullopt, LocalDateTime::now(), "s2"), in));
    // An empty secret field causes no write at all, while the record is still stored.
    EXPECT_TRUE(m_secrets->calls.isEmpty());
    EXPECT_EQ(saved("s2").id, "s2");
}

TEST_F(ServerFormSave, AFailedSecretLeavesTheRecordSavedAndReportsTheError) {
    // The fake store throws when this key is written.
    m_secrets->failOnKey = "srv_s3_password";
    ServerFormInput in = input(AuthType::password);
    try {
        // The exception from the secret store reaches the caller unchanged.
        run(saveServer(*m_repo, buildServer(in, std::nullopt, LocalDateTime::now(), "s3"), in));
        FAIL() << "the failure must reach the caller";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Le trousseau de secrets est verrouillé.");
    }
    // The record was stored before the secret failed, and it stays stored.
    EXPECT_EQ(saved("s3").label, "web");
}
