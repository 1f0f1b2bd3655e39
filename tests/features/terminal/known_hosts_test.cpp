#include "core/di/provider.h"
#include "core/storage/box_store.h"
#include "features/terminal/application/known_hosts_provider.h"
#include "features/terminal/data/box_known_hosts_store.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tessivar;
using namespace tessivar::terminal;
using test::run;

namespace {

const QByteArray kKeyA = QByteArray::fromHex("0fa3000102030405060708090a0b0c0d");
const QByteArray kKeyB = QByteArray::fromHex("ff00000000000000000000000000000e");

// Answers with a fixed decision and records what it was asked.
struct ScriptedUser {
    bool answer = true;
    QList<HostKeyPrompt> asked;
    HostKeyVerifier verifier() {
        return [this](HostKeyPrompt p) -> QCoro::Task<bool> {
            asked.append(p);
            co_return answer;
        };
    }
};

void checkTrustOnFirstUse(KnownHostsStore &store) {
    ScriptedUser user;
    const QString a = formatFingerprint(kKeyA);
    // Unknown: asked with no known fingerprint, then trusted.
    EXPECT_TRUE(run(resolveHostKeyTrust("h", 22, "ssh-ed25519", kKeyA, store, user.verifier())));
    ASSERT_EQ(user.asked.size(), 1);
    EXPECT_EQ(user.asked[0],
              (HostKeyPrompt{"h", 22, "ssh-ed25519", a, HostKeyStatus::unknown, {}}));
    // Known: nothing asked, whatever the algorithm name.
    EXPECT_TRUE(run(resolveHostKeyTrust("h", 22, "rsa-sha2-512", kKeyA, store, user.verifier())));
    EXPECT_EQ(user.asked.size(), 1);
    // Same host on another port, or written another way: separate entries.
    EXPECT_TRUE(run(resolveHostKeyTrust("h", 2222, "ssh-ed25519", kKeyA, store, user.verifier())));
    EXPECT_TRUE(run(resolveHostKeyTrust("H", 22, "ssh-ed25519", kKeyA, store, user.verifier())));
    EXPECT_EQ(user.asked.size(), 3);
    // Changed key refused: asked with both fingerprints, store unchanged.
    user.answer = false;
    EXPECT_FALSE(run(resolveHostKeyTrust("h", 22, "ssh-ed25519", kKeyB, store, user.verifier())));
    EXPECT_EQ(user.asked.last().status, HostKeyStatus::mismatch);
    EXPECT_EQ(user.asked.last().knownFingerprint, a);
    EXPECT_EQ(run(store.fingerprintFor("h", 22)), a);
    // Accepted: the new fingerprint replaces the old one.
    user.answer = true;
    EXPECT_TRUE(run(resolveHostKeyTrust("h", 22, "ssh-ed25519", kKeyB, store, user.verifier())));
    EXPECT_EQ(run(store.fingerprintFor("h", 22)), formatFingerprint(kKeyB));
    // No verifier: an unknown key is refused without asking.
    EXPECT_FALSE(run(resolveHostKeyTrust("new", 22, "ssh-ed25519", kKeyA, store, nullptr)));
    EXPECT_EQ(run(store.fingerprintFor("new", 22)), std::nullopt);
}

} // namespace

TEST(KnownHosts, FingerprintText) {
    EXPECT_EQ(formatFingerprint(kKeyA), "MD5:0f:a3:00:01:02:03:04:05:06:07:08:09:0a:0b:0c:0d");
    EXPECT_EQ(formatFingerprint(kKeyA).size(), 4 + 47);
}

TEST(KnownHosts, TrustOnFirstUseInMemory) {
    InMemoryKnownHostsStore store;
    checkTrustOnFirstUse(store);
}

class BoxKnownHostsTest : public test::TempDirTest {};

TEST_F(BoxKnownHostsTest, TrustOnFirstUseInTheBoxAndAcrossRuns) {
    {
        storage::BoxStore store;
        store.initialise(path());
        BoxKnownHostsStore hosts(run(store.openBox("known_hosts")));
        checkTrustOnFirstUse(hosts);
    }
    storage::BoxStore store;
    store.initialise(path());
    storage::Box *box = run(store.openBox("known_hosts"));
    BoxKnownHostsStore hosts(box);
    EXPECT_EQ(run(hosts.fingerprintFor("h", 22)), formatFingerprint(kKeyB));
    EXPECT_EQ(box->get(QStringLiteral("h:2222")), storage::BoxValue(formatFingerprint(kKeyA)));
    // Another stored form never matches: upper-case digits ask again as a mismatch.
    run(box->put(QStringLiteral("u:22"), formatFingerprint(kKeyA).toUpper()));
    run(box->put(QStringLiteral("n:22"), 42)); // not text: counts as nothing
    ScriptedUser user;
    user.answer = false;
    run(resolveHostKeyTrust("u", 22, "ssh-ed25519", kKeyA, hosts, user.verifier()));
    run(resolveHostKeyTrust("n", 22, "ssh-ed25519", kKeyA, hosts, user.verifier()));
    ASSERT_EQ(user.asked.size(), 2);
    EXPECT_EQ(user.asked[0].status, HostKeyStatus::mismatch);
    EXPECT_EQ(user.asked[1].status, HostKeyStatus::unknown);
}

TEST(KnownHosts, UnboundProviderGivesOneInMemoryStoreForTheRun) {
    di::ProviderContainer container;
    auto store = container.read(knownHostsStoreProvider);
    ASSERT_NE(dynamic_cast<InMemoryKnownHostsStore *>(store.get()), nullptr);
    EXPECT_EQ(container.read(knownHostsStoreProvider), store);
}
