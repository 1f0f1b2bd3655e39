// Qt Quick tests of the application's views, offscreen, over a real repository in a
// temporary directory, an in-memory secret store, a recording Wake-on-LAN sender and a
// session whose connected server the test sets.
#include "../fake_session_source.h"
#include "core/async/wait_for.h"
#include "core/di/provider.h"
#include "core/storage/box_store.h"
#include "core/theme/app_theme.h"
#include "features/network/application/wake_on_lan_service.h"
#include "features/servers/application/server_form.h"
#include "features/servers/application/servers_providers.h"
#include "features/servers/data/box_server_repository.h"
#include "features/servers/data/server_providers.h"
#include "support/fake_secret_store.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <memory>
#include <stdexcept>
#include <vector>

// Imports the named QML plugins so their modules resolve in the test's engine when statically
// linked.
Q_IMPORT_QML_PLUGIN(Tessivar_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tessivar_TerminalPlugin)

using namespace tessivar;

namespace {

// Records each request as broadcast|mac instead of sending a packet, so tests can read them back
// through wakeCalls().
class RecordingSender : public network::WolPacketSender {
public:
    QCoro::Task<void> send(QString broadcastAddress, QString macAddress) override {
        calls.append(broadcastAddress + QLatin1Char('|') + macAddress);
        co_return;
    }
    QStringList calls;
};

using test::FakeSession;

QVariant orNull(const std::optional<QString> &v) {
    // Gives QML a real null for an absent optional, where a default QVariant would reach QML as
    // undefined.
    return v ? QVariant(*v) : QVariant::fromValue(nullptr);
}

} // namespace

// What the QML tests reach of the C++ side.
class TestBackend : public QObject {
    Q_OBJECT
public:
    // A fresh root scope over an empty repository; views created afterwards use it.
    Q_INVOKABLE void reset() {
        // Each call builds a new temporary directory, box store, repository, test services and
        // provider container. A test starting with reset() therefore sees an empty repository and
        // empty recordings.
        auto dir = std::make_unique<QTemporaryDir>();
        auto store = std::make_unique<storage::BoxStore>();
        store->initialise(dir->path());
        // waitFor blocks until the box is open, so reset() returns with the scope ready.
        storage::Box *box = async::waitFor(store->openBox(QStringLiteral("servers")));
        m_secrets = std::make_shared<test::FakeSecretStore>();
        m_repo = std::make_shared<servers::BoxServerRepository>(box, m_secrets);
        m_sender = std::make_shared<RecordingSender>();
        m_session = std::make_shared<FakeSession>();
        auto container = std::make_unique<di::ProviderContainer>();
        // The repository, Wake-on-LAN service and session source in the new container are replaced
        // by the instances built here.
        container->overrideWith<servers::ServerRepository>(servers::serverRepositoryProvider,
                                                           m_repo);
        container->overrideWith(network::wakeOnLanServiceProvider,
                                std::make_shared<network::WakeOnLanService>(m_sender));
        container->overrideWith<servers::ConnectedSessionSource>(
            servers::connectedSessionSourceProvider, m_session);
        // setRoot gets the raw pointer before the container is moved into m_containers. Moving the
        // unique_ptr does not move the container itself, so the pointer stays valid.
        di::ProviderContainer::setRoot(container.get());
        // Earlier scopes stay alive: views of earlier tests may still hold their states.
        m_keep.push_back(std::move(dir));
        m_stores.push_back(std::move(store));
        m_containers.push_back(std::move(container));
    }

    // Stores a server: label, host, username, group, macAddress, lastConnectedDay.
    Q_INVOKABLE QString addServer(const QVariantMap &m) {
        servers::Server s;
        // Each stored server gets a fresh id, which is returned so the test can refer to it.
        s.id = servers::newServerId();
        s.label = m.value("label").toString();
        s.host = m.value("host", "10.0.0.1").toString();
        s.username = m.value("username", "deploy").toString();
        s.port = m.value("port", 22).toInt();
        s.color = 0xFF22E36B;
        // Optional fields are set only when their key is present, so an absent key leaves them
        // null.
        if (m.contains("group"))
            s.group = m.value("group").toString();
        if (m.contains("macAddress"))
            s.macAddress = m.value("macAddress").toString();
        // lastConnectedDay is a day of January 2025 at midnight, so 5 gives 2025-01-05T00:00:00.
        if (m.contains("lastConnectedDay"))
            s.lastConnectedAt =
                LocalDateTime::fromParts(2025, 1, m.value("lastConnectedDay").toInt());
        s.createdAt = s.updatedAt = LocalDateTime::fromParts(2025, 1, 1);
        // Blocks until the upsert completes, so the record is stored before the QML test goes on.
        async::waitFor(m_repo->upsert(s));
        return s.id;
    }

    Q_INVOKABLE QVariantList storedServers() const {
        // Turns each server of the repository's current list, in the repository's order, into a
        // map QML can inspect. Absent optionals become null and timestamps become their ISO text
        // form.
        QVariantList out;
        for (const servers::Server &s : m_repo->readAll()) {
            QVariantMap m;
            m["id"] = s.id;
            m["label"] = s.label;
            m["host"] = s.host;
            m["port"] = s.port;
            m["username"] = s.username;
            m["authType"] = servers::authTypeName(s.authType);
            m["group"] = orNull(s.group);
            m["tags"] = s.tags;
            m["macAddress"] = orNull(s.macAddress);
            m["broadcastAddress"] = orNull(s.broadcastAddress);
            m["notes"] = orNull(s.notes);
            // The color goes out as a double so its full unsigned 32-bit value reaches JavaScript
            // as a plain number.
            m["color"] = double(s.color);
            m["createdAt"] = s.createdAt.toIsoString();
            m["updatedAt"] = s.updatedAt.toIsoString();
            m["lastConnectedAt"] = s.lastConnectedAt ? QVariant(s.lastConnectedAt->toIsoString())
                                                     : QVariant::fromValue(nullptr);
            out.append(m);
        }
        return out;
    }

    // Every node assistive technology reaches in the item's window, as
    // {role, name, value, text}.
    Q_INVOKABLE QVariantList accessibleTree(QQuickItem *item) const {
        QVariantList out;
        // Nothing is collected when the item is null or not yet in a window.
        if (item && item->window())
            collect(QAccessible::queryAccessibleInterface(item->window()), out, 0);
        return out;
    }

    Q_INVOKABLE QStringList secretKeys() const { return m_secrets->values.keys(); }
    Q_INVOKABLE void setSecret(const QString &key, const QString &value) {
        // Writes straight into the secret store, bypassing the repository, so tests can plant a
        // secret under any key.
        m_secrets->values.insert(key, value);
    }
    Q_INVOKABLE QStringList wakeCalls() const { return m_sender->calls; }
    Q_INVOKABLE void setConnected(const QString &id) {
        // An empty id stands for no connected server.
        m_session->change(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    }

private:
    // Walks depth-first from the window's interface, parents before children, and drops nodes
    // deeper than 64 levels. The text key is added only for nodes with a text interface, and it
    // holds their whole text.
    static void collect(QAccessibleInterface *iface, QVariantList &out, int depth) {
        if (!iface || depth > 64)
            return;
        QVariantMap node;
        node["role"] = int(iface->role());
        node["name"] = iface->text(QAccessible::Name);
        node["value"] = iface->text(QAccessible::Value);
        if (QAccessibleTextInterface *text = iface->textInterface())
            node["text"] = text->text(0, text->characterCount());
        out.append(node);
        for (int i = 0; i < iface->childCount(); ++i)
            collect(iface->child(i), out, depth + 1);
    }

    std::shared_ptr<test::FakeSecretStore> m_secrets;
    std::shared_ptr<servers::BoxServerRepository> m_repo;
    std::shared_ptr<RecordingSender> m_sender;
    std::shared_ptr<FakeSession> m_session;
    std::vector<std::unique_ptr<QTemporaryDir>> m_keep;
    std::vector<std::unique_ptr<storage::BoxStore>> m_stores;
    std::vector<std::unique_ptr<di::ProviderContainer>> m_containers;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        // The style is set here, before any QML engine exists, because Qt Quick Controls picks its
        // style when the controls are first loaded.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        theme::registerAppFonts();
        // As when a screen reader listens: the views then publish their accessible state.
        QAccessible::setActive(true);
    }
    void qmlEngineAvailable(QQmlEngine *engine) {
        // qrc:/qt/qml is the resource prefix where Qt places QML modules built into the binary, so
        // the imported plugins' modules are found there.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Every test file reaches the single TestBackend as backend. It lives in Setup, so one
        // instance serves all tests and reset() is what separates them.
        engine->rootContext()->setContextProperty(QStringLiteral("backend"), &m_backend);
    }

private:
    TestBackend m_backend;
};

// Runs the Quick test files under the name servers_ui and calls Setup's slots at their points in
// start-up.
QUICK_TEST_MAIN_WITH_SETUP(servers_ui, Setup)

#include "ui_test_main.moc"
