// Runs inside tests/fixtures/keyring/with-keyring.sh: the session bus has an unlocked
// gnome-keyring. Cases that need another bus, or a keyring they may lock for good, run
// secret_store_probe in a process of their own.

#include "core/platform/secret_store.h"
#include "support/run_task.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using tessivar::platform::createPlatformSecretStore;
using tessivar::platform::SecretStore;
using tessivar::test::run;

QString uniqueKey() {
    return QStringLiteral("srv_%1_password")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QString fromEnv(const char *name, const QString &relative) {
    return qEnvironmentVariable(name) + QLatin1Char('/') + relative;
}

// ---- On the fixture's unlocked keyring --------------------------------------------------

class SecretStoreOnKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("TESSIVAR_PRIVATE_KEYRING") != QLatin1String("1"))
            GTEST_FAIL() << "run through tests/fixtures/keyring/with-keyring.sh: these cases "
                            "write to the session's keyring";
    }

    std::shared_ptr<SecretStore> store = createPlatformSecretStore();
};

TEST_F(SecretStoreOnKeyring, StoresOverwritesAndRemovesTextExactly) {
    const QString values[] = {
        QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\r\nb3BlbnNzaC1rZXktdjEAAAAA\r\n"
                       "QyNTUxOQAAACDx8+/=\r\n-----END OPENSSH PRIVATE KEY-----\r\n"),
        QStringLiteral("  mot de passe avec espaces\t "),
        QStringLiteral("clé été ñ 密码 🔑 \"'\\"),
        QString(), // empty is a value, distinct from no value
        QStringLiteral("dernier"),
    };
    const QString key = uniqueKey();
    const QString neighbour = uniqueKey();
    run(store->write(neighbour, QStringLiteral("voisin")));

    for (std::size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(testing::Message() << "value #" << i);
        // The first write creates the item, the others overwrite it.
        run(store->write(key, values[i]));
        EXPECT_EQ(run(store->read(key)), std::optional<QString>(values[i]));
        // A fresh store object has no state of its own to answer from.
        EXPECT_EQ(run(createPlatformSecretStore()->read(key)),
                  std::optional<QString>(values[i]));
    }

    run(store->remove(key));
    EXPECT_EQ(run(store->read(key)), std::nullopt);
    EXPECT_EQ(run(store->read(neighbour)),
              std::optional<QString>(QStringLiteral("voisin")));
    run(store->remove(neighbour));
}

TEST_F(SecretStoreOnKeyring, KeyWithoutValueReadsAsNothingAndRemovesWithoutError) {
    const QString key = uniqueKey();
    EXPECT_EQ(run(store->read(key)), std::nullopt);
    EXPECT_NO_THROW(run(store->remove(key)));
    EXPECT_NO_THROW(run(store->remove(key)));
    EXPECT_EQ(run(store->read(key)), std::nullopt);
}

TEST_F(SecretStoreOnKeyring, LeavesOtherApplicationsItemsWithTheSameAttributeAlone) {
    static const SecretSchema other = [] {
        SecretSchema s{};
        s.name = "org.example.Other";
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    const QByteArray key = uniqueKey().toUtf8();
    GError *error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "other", "theirs",
                                           nullptr, &error, "key", key.constData(), nullptr));

    EXPECT_EQ(run(store->read(QString::fromUtf8(key))), std::nullopt);
    run(store->write(QString::fromUtf8(key), QStringLiteral("ours")));
    run(store->remove(QString::fromUtf8(key)));

    gchar *theirs =
        secret_password_lookup_sync(&other, nullptr, &error, "key", key.constData(), nullptr);
    ASSERT_EQ(error, nullptr);
    EXPECT_STREQ(theirs, "theirs");
    secret_password_free(theirs);
    secret_password_clear_sync(&other, nullptr, nullptr, "key", key.constData(), nullptr);
}

// ---- In a process of its own ------------------------------------------------------------

struct ProbeRun {
    QStringList lines;
    qint64 elapsedMs = 0;
};

ProbeRun runProcess(const QString &program, const QStringList &arguments,
                    const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    ProbeRun result;
    result.elapsedMs = clock.elapsed();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!result.lines.isEmpty() && result.lines.back().isEmpty())
        result.lines.removeLast();
    return result;
}

QString probePath() {
    return fromEnv("TESSIVAR_BIN_DIR", QStringLiteral("secret_store_probe"));
}

QStringList repeated(const QString &line, int times) {
    QStringList lines;
    for (int i = 0; i < times; ++i)
        lines << line;
    return lines;
}

const QString kLocked = QStringLiteral(
    "error:Le trousseau de secrets est verrouillé : déverrouillez-le puis réessayez.");

TEST(SecretStoreLockedKeyring, EveryCallFailsAndNothingReadsAsAbsent) {
    // Unlocking again would need a prompt, so this keyring is the probe's alone.
    const QString key = uniqueKey();
    const auto probe = runProcess(
        fromEnv("TESSIVAR_SOURCE_DIR", QStringLiteral("tests/fixtures/keyring/with-keyring.sh")),
        {probePath(), QStringLiteral("write:%1=s3cr3t-value").arg(key), QStringLiteral("lock"),
         QStringLiteral("read:") + key, QStringLiteral("read:") + uniqueKey(),
         QStringLiteral("write:%1=other-value").arg(key), QStringLiteral("remove:") + key},
        QProcessEnvironment::systemEnvironment());

    EXPECT_EQ(probe.lines,
              QStringList({QStringLiteral("ok"), QStringLiteral("ok")}) + repeated(kLocked, 4));
}

// A session bus that nothing can be activated on; gone with the object.
class BareBus {
public:
    BareBus() {
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
             QStringLiteral("--config-file=") +
                 fromEnv("TESSIVAR_SOURCE_DIR",
                         QStringLiteral("tests/fixtures/keyring/bare-session-bus.conf"))});
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~BareBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// Owns org.freedesktop.secrets on a bus and drops every call made to it unanswered.
class SilentSecretService {
public:
    explicit SilentSecretService(const QString &busAddress) {
        GError *error = nullptr;
        m_connection = g_dbus_connection_new_for_address_sync(
            busAddress.toUtf8().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!m_connection) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        g_dbus_connection_add_filter(m_connection, &dropIncomingCalls, nullptr, nullptr);
        GVariant *reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u /* no queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
        if (!reply) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
        EXPECT_EQ(outcome, 1u) << "org.freedesktop.secrets not owned";
    }
    ~SilentSecretService() {
        if (m_connection) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
    }

private:
    static GDBusMessage *dropIncomingCalls(GDBusConnection *, GDBusMessage *message,
                                           gboolean incoming, gpointer) {
        if (incoming &&
            g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            g_object_unref(message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection *m_connection = nullptr;
};

QStringList everyCall() {
    const QString key = uniqueKey();
    return {QStringLiteral("read:") + key, QStringLiteral("write:%1=s3cr3t-value").arg(key),
            QStringLiteral("remove:") + key};
}

QProcessEnvironment onBus(const QString &address) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return environment;
}

TEST(SecretStoreWithoutService, NoSessionBusFailsEveryCall) {
    QTemporaryDir runtimeDir; // without a "bus" socket in it
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());

    const auto probe = runProcess(probePath(), everyCall(), environment);
    EXPECT_EQ(probe.lines, repeated(QStringLiteral("error:Aucun trousseau de secrets n'est "
                                                   "disponible : aucun bus de session D-Bus "
                                                   "n'est accessible."),
                                    3));
}

TEST(SecretStoreWithoutService, NothingOwningTheNameFailsEveryCall) {
    BareBus bus;
    ASSERT_FALSE(bus.address().isEmpty());

    const auto probe = runProcess(probePath(), everyCall(), onBus(bus.address()));
    EXPECT_EQ(probe.lines, repeated(QStringLiteral("error:Aucun trousseau de secrets n'est "
                                                   "disponible : le service Secret Service ne "
                                                   "répond pas sur le bus de session."),
                                    3));
}

TEST(SecretStoreWithoutService, ServiceThatNeverAnswersFailsAtTheDeadline) {
    BareBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    SilentSecretService silent(bus.address());

    constexpr int timeoutMs = 400;
    const auto probe = runProcess(
        probePath(), QStringList{QStringLiteral("--timeout-ms=%1").arg(timeoutMs)} + everyCall(),
        onBus(bus.address()));
    EXPECT_EQ(
        probe.lines,
        repeated(QStringLiteral("error:Le trousseau de secrets n'a pas répondu à temps."), 3));
    // Each call waits for its own deadline (a coarse timer may fire 5 % early), and not for
    // D-Bus's much longer one.
    EXPECT_GE(probe.elapsedMs, 3 * timeoutMs * 9 / 10);
    EXPECT_LT(probe.elapsedMs, 3 * timeoutMs + 4000);
}

} // namespace
