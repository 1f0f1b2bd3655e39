/*
 * Tests BoxServerRepository over a real box in a temporary directory and an in-memory secret
 * store. It covers the sorted lists its watch stream delivers, how it treats stored values that
 * are not server maps or cannot be read, the keys under which secrets are kept, and the order in
 * which removal touches the box and the secrets. Each test gets a fresh fixture, so writes and
 * recorded lists never carry over between tests. Where a test needs records the repository would
 * never produce, it writes straight to the box.
 */
#include "core/storage/box_error.h"
#include "core/storage/box_store.h"
#include "features/servers/data/box_server_repository.h"
#include "features/servers/data/server_mapper.h"
#include "support/fake_secret_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::servers;
using test::run;
using test::settle;

namespace {

// Fixed color, host, username and timestamps keep records made here equal after a trip through the
// box, so tests can compare whole Server values.
Server named(const QString &label, const QString &id) {
    Server s;
    s.id = id;
    s.label = label;
    s.color = 0xFF22E36B;
    s.host = QStringLiteral("127.0.0.1");
    s.username = QStringLiteral("u");
    s.createdAt = s.updatedAt = LocalDateTime::fromParts(2025, 1, 1);
    return s;
}

// Keeps only the labels, in the order given, so expected lists stay short and readable.
QStringList labels(const QList<Server> &list) {
    QStringList out;
    for (const Server &s : list)
        out.append(s.label);
    return out;
}

class RepositoryTest : public test::TempDirTest {
protected:
    // The box is opened before the repository is built, because the repository takes the box
    // pointer along with the shared secret store. run() drives the open task to completion and
    // returns the box.
    void SetUp() override {
        m_store.initialise(path());
        m_box = run(m_store.openBox(QStringLiteral("servers")));
        m_secrets = std::make_shared<test::FakeSecretStore>();
        m_repo = std::make_unique<BoxServerRepository>(m_box, m_secrets);
    }
    // Each delivered list is recorded as its labels and each error as its message text. Rethrowing
    // the exception_ptr is how its message is reached, so only errors derived from std::exception
    // are recorded.
    async::Subscription watch() {
        return m_repo->watchAll([this](const QList<Server> &l) { m_lists.append(labels(l)); },
                                [this](std::exception_ptr e) {
                                    try {
                                        std::rethrow_exception(e);
                                    } catch (const std::exception &ex) {
                                        m_errors.append(QString::fromUtf8(ex.what()));
                                    }
                                });
    }

    storage::BoxStore m_store;
    storage::Box *m_box = nullptr;
    std::shared_ptr<test::FakeSecretStore> m_secrets;
    std::unique_ptr<BoxServerRepository> m_repo;
    QList<QStringList> m_lists;
    QStringList m_errors;
};

} // namespace

// One list on subscribe plus one per upsert gives six. The expected order ignores case, since Beta
// sits between alpha and gamma. It does not fold é to e, since été sorts after zulu.
TEST_F(RepositoryTest, WatchEmitsSortedListsOnSubscribeAndEveryChange) {
    auto sub = watch();
    ASSERT_EQ(m_lists.size(), 1);
    EXPECT_TRUE(m_lists[0].isEmpty());
    run(m_repo->upsert(named("gamma", "3")));
    run(m_repo->upsert(named("été", "4")));
    run(m_repo->upsert(named("Beta", "2")));
    run(m_repo->upsert(named("zulu", "5")));
    run(m_repo->upsert(named("alpha", "1")));
    settle();
    ASSERT_EQ(m_lists.size(), 6);
    EXPECT_EQ(m_lists.last(), (QStringList{"alpha", "Beta", "gamma", "zulu", "été"}));
    // Replacing a record moves it to its new place; the whole map is replaced.
    Server renamed = named("Aardvark", "5");
    run(m_repo->upsert(renamed));
    settle();
    EXPECT_EQ(m_lists.last(), (QStringList{"Aardvark", "alpha", "Beta", "gamma", "été"}));
    // Reading the raw map back through serverFromMap shows the stored record equals the new one
    // field for field.
    EXPECT_EQ(serverFromMap(*m_box->get(QStringLiteral("5"))), renamed);
    // Removing id 3 drops gamma and yields one more list without it.
    run(m_repo->remove("3"));
    settle();
    EXPECT_EQ(m_lists.last(), (QStringList{"Aardvark", "alpha", "Beta", "été"}));
    EXPECT_TRUE(m_errors.isEmpty());
}

TEST_F(RepositoryTest, NonMapValuesAreSkipped) {
    // A plain text value under its own key sits beside a real record, and readAll leaves it out
    // rather than failing.
    run(m_box->put(QStringLiteral("junk"), QStringLiteral("not a server")));
    run(m_repo->upsert(named("one", "1")));
    EXPECT_EQ(labels(m_repo->readAll()), QStringList{"one"});
}

TEST_F(RepositoryTest, UnreadableRecordFailsFirstReadAndEndsTheStream) {
    // A map holding only an id lacks the required label, so reading it throws the mapper's
    // missing-key error.
    run(m_box->put(QStringLiteral("bad"), storage::BoxValue(storage::textMap({{"id", "x"}}))));
    auto sub = watch();
    // The failure happens on the first read at subscribe, so no initial list is delivered.
    EXPECT_TRUE(m_lists.isEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0], "La clé « label » est absente.");
    // Removing the bad record makes the box readable again, yet no list follows because the stream
    // has already ended.
    run(m_box->remove(QStringLiteral("bad")));
    settle();
    EXPECT_TRUE(m_lists.isEmpty()); // ended: no more lists
}

TEST_F(RepositoryTest, UnreadableRecordAfterAChangeKeepsTheStreamOpen) {
    auto sub = watch();
    // Here the bad record arrives after the initial empty list. The error is reported but the
    // stream stays open, and once the record is gone the next upsert yields a list again.
    run(m_box->put(QStringLiteral("bad"), storage::BoxValue(storage::textMap({{"id", "x"}}))));
    settle();
    EXPECT_EQ(m_errors.size(), 1);
    run(m_box->remove(QStringLiteral("bad")));
    run(m_repo->upsert(named("ok", "1")));
    settle();
    EXPECT_EQ(m_lists.last(), QStringList{"ok"});
}

// Secrets are kept under srv_<id>_<kind>, with the kind spelled as in the enum. Values keep their
// spaces and line endings unchanged.
TEST_F(RepositoryTest, SecretsUseTheirKeysAndDeleteInOrder) {
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    run(m_repo->upsert(named("s", id)));
    run(m_repo->setSecret(id, SecretKind::password, QStringLiteral(" pa ss ")));
    run(m_repo->setSecret(id, SecretKind::privateKey, QStringLiteral("-----BEGIN\r\n")));
    EXPECT_EQ(m_secrets->values.value("srv_" + id + "_password"), " pa ss ");
    EXPECT_EQ(run(m_repo->getSecret(id, SecretKind::privateKey)), "-----BEGIN\r\n");
    // A kind never set reads back as nullopt, not as an empty string.
    EXPECT_EQ(run(m_repo->getSecret(id, SecretKind::passphrase)), std::nullopt);
    // Clearing the call log keeps only the calls made by remove.
    m_secrets->calls.clear();
    run(m_repo->remove(id)); // never had a passphrase: completes normally
    EXPECT_FALSE(m_box->contains(id));
    // remove asks to delete all three kinds in the fixed order password, privateKey, passphrase,
    // whether or not a secret exists for each.
    EXPECT_EQ(m_secrets->calls,
              (QStringList{"remove srv_" + id + "_password", "remove srv_" + id + "_privateKey",
                           "remove srv_" + id + "_passphrase"}));
    for (SecretKind k : {SecretKind::password, SecretKind::privateKey, SecretKind::passphrase})
        EXPECT_EQ(run(m_repo->getSecret(id, k)), std::nullopt);
}

TEST_F(RepositoryTest, DeleteStopsAtTheFirstFailure) {
    run(m_repo->upsert(named("s", "1")));
    run(m_repo->setSecret("1", SecretKind::passphrase, "p"));
    // A failing secret: the later kinds stay.
    m_secrets->failOnKey = QStringLiteral("srv_1_privateKey");
    // The box entry goes first and is already gone. The store then fails on the privateKey key,
    // the exception propagates, and passphrase, which comes after it, is never removed.
    EXPECT_THROW(run(m_repo->remove("1")), platform::SecretStoreError);
    EXPECT_FALSE(m_box->contains(QStringLiteral("1")));
    EXPECT_TRUE(m_secrets->values.contains("srv_1_passphrase"));
    // A failing box write: no secret is touched.
    m_secrets->failOnKey.clear();
    run(m_repo->upsert(named("t", "2")));
    run(m_repo->setSecret("2", SecretKind::password, "p"));
    // The injected failure makes the box's next append throw. Since the box write comes before any
    // secret removal, the record and its password both survive.
    m_box->injectAppendFailureForTesting(QStringLiteral("disque plein"));
    EXPECT_THROW(run(m_repo->remove("2")), storage::BoxError);
    EXPECT_TRUE(m_box->contains(QStringLiteral("2")));
    EXPECT_TRUE(m_secrets->values.contains("srv_2_password"));
}
