#include "app_startup.h"
#include "core/async/wait_for.h"
#include "core/theme/app_theme.h"
#include "features/servers/application/controller_session_source.h"
#include "features/terminal/application/ssh_session_provider.h"
#include "features/terminal/ssh/ssh_client.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <exception>

Q_IMPORT_QML_PLUGIN(Tessivar_UiPlugin)

namespace {

// Used by the start-up benchmark only: report the first frame on stdout, then quit.
void quitAfterFirstFrame(QQmlApplicationEngine &engine) {
    for (QObject *root : engine.rootObjects()) {
        if (auto *window = qobject_cast<QQuickWindow *>(root)) {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [] {
                    std::fputs("first-frame\n", stdout);
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                },
                Qt::SingleShotConnection);
        }
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tessivar"));
    QGuiApplication::setApplicationName(QStringLiteral("Tessivar SSH"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessivar SSH"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tessivar::theme::registerAppFonts();

    // Destroyed after the services: open sessions say goodbye to their servers, and their
    // threads are done with the network before the process ends.
    struct SessionsDrain {
        ~SessionsDrain() { tessivar::ssh::finishIoThreads(std::chrono::seconds(2)); }
    } sessionsDrain;

    tessivar::app::AppServices services;
    try {
        tessivar::async::waitFor(tessivar::app::startServices(services));
    } catch (const std::exception &e) {
        // Nothing is shown: the window is only created once every box is open.
        std::fprintf(stderr, "Tessivar SSH : démarrage impossible : %s\n", e.what());
        return 1;
    }

    // The servers list shows the controller's server as connected while it is.
    services.container.overrideWith<tessivar::servers::ConnectedSessionSource>(
        tessivar::servers::connectedSessionSourceProvider,
        std::make_shared<tessivar::servers::ControllerSessionSource>(
            services.container.read(tessivar::terminal::sshSessionProvider)));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        []() { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tessivar/App/TessivarApp.qml")));
    if (qEnvironmentVariableIsSet("TESSIVAR_BENCH_FIRST_FRAME"))
        quitAfterFirstFrame(engine);
    return app.exec();
}
