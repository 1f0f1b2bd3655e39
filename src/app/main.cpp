#include "app_startup.h"
#include "core/async/wait_for.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tessivar"));
    QGuiApplication::setApplicationName(QStringLiteral("Tessivar SSH"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tessivar SSH"));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    tessivar::app::AppServices services;
    try {
        tessivar::async::waitFor(tessivar::app::startServices(services));
    } catch (const std::exception &e) {
        // Nothing is shown: the window is only created once every box is open.
        std::fprintf(stderr, "Tessivar SSH : démarrage impossible : %s\n", e.what());
        return 1;
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        []() { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tessivar/App/Main.qml")));
    return app.exec();
}
