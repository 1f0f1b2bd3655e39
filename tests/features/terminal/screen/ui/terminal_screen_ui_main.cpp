// Qt Quick tests of the terminal screen, offscreen, over the real session controller,
// transport and terminal model against the loopback sshd.
#include "../../ssh/fake_server_repository.h"
#include "../../ssh/ssh_test_support.h"
#include "core/di/provider.h"
#include "core/storage/box_store.h"
#include "core/theme/app_theme.h"
#include "features/servers/data/server_providers.h"
#include "features/settings/data/settings_providers.h"
#include "features/terminal/application/known_hosts_provider.h"
#include "features/terminal/application/ssh_session_provider.h"
#include "support/run_task.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Tessivar_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tessivar_TerminalPlugin)

using namespace tessivar;
using test::SshServers;

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        theme::registerAppFonts();
    }

    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QString why;
        m_servers = SshServers::startIfAvailable({SshServers::Kind::openssh}, &why);
        const bool available = m_servers != nullptr;
        int port = 0;
        if (available) {
            port = m_servers->port(SshServers::Kind::openssh);
            auto repo = std::make_shared<test::FakeServerRepository>();
            servers::Server server = test::testServer(QStringLiteral("srv"), port);
            repo->servers.insert(server.id, server);
            repo->setSecretNow(server.id, servers::SecretKind::password, SshServers::kPassword);
            m_container.overrideWith<servers::ServerRepository>(servers::serverRepositoryProvider,
                                                                repo);
            m_store.initialise(m_dir.path());
            m_container.overrideWith(settings::settingsRepositoryProvider,
                                     async::waitFor(settings::initSettingsBox(m_store)));
            di::ProviderContainer::setRoot(&m_container);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("sshAvailable"), available);
        engine->rootContext()->setContextProperty(QStringLiteral("sshWhy"), why);
        engine->rootContext()->setContextProperty(QStringLiteral("sshPort"), port);
    }

    void cleanupTestCase() {
        if (di::ProviderContainer::root() == &m_container) {
            auto controller = m_container.read(terminal::sshSessionProvider);
            async::waitFor(controller->disconnect());
            controller->dispose();
            di::ProviderContainer::setRoot(nullptr);
        }
        m_servers.reset();
    }

private:
    QTemporaryDir m_dir;
    storage::BoxStore m_store;
    di::ProviderContainer m_container;
    std::unique_ptr<SshServers> m_servers;
};

QUICK_TEST_MAIN_WITH_SETUP(terminal_screen_ui, Setup)

#include "terminal_screen_ui_main.moc"
