// Runs secret-store calls in a process of its own, so that a test can choose the session bus
// they go to: a process keeps the bus it first connected to.
//
//   secret_store_probe [--timeout-ms=N] STEP...
//   STEP: read:KEY | write:KEY=VALUE | remove:KEY | lock
//
// Prints one line per step: "value:TEXT", "none", "ok" or "error:SENTENCE". "lock" locks the
// default collection, as a user locking the keyring would.

#include "core/platform/secret_store_linux.h"
#include "core/async/wait_for.h"

#include <libsecret/secret.h>

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

using tessivar::platform::SecretStoreError;

// Synchronous calls are fine here: this only ever talks to a real, answering keyring.
void lockDefaultCollection() {
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    SecretCollection *collection =
        service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_NONE, nullptr, &error)
                : nullptr;
    int locked = 0;
    if (collection) {
        GList *objects = g_list_append(nullptr, collection);
        locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
        g_list_free(objects);
    }
    const QString message = error ? QString::fromUtf8(error->message)
                                  : QStringLiteral("no default collection was locked");
    if (error)
        g_error_free(error);
    if (collection)
        g_object_unref(collection);
    if (service)
        g_object_unref(service);
    if (locked != 1)
        throw SecretStoreError(QStringLiteral("lock failed: %1").arg(message));
}

QString runStep(tessivar::platform::SecretStore &store, const QString &step) {
    if (step == QLatin1String("lock")) {
        lockDefaultCollection();
        return QStringLiteral("ok");
    }
    if (step.startsWith(QLatin1String("read:"))) {
        const auto value = tessivar::async::waitFor(store.read(step.mid(5)));
        return value ? QStringLiteral("value:") + *value : QStringLiteral("none");
    }
    if (step.startsWith(QLatin1String("write:")) && step.contains(QLatin1Char('='))) {
        const qsizetype equals = step.indexOf(QLatin1Char('='));
        tessivar::async::waitFor(store.write(step.mid(6, equals - 6), step.mid(equals + 1)));
        return QStringLiteral("ok");
    }
    if (step.startsWith(QLatin1String("remove:"))) {
        tessivar::async::waitFor(store.remove(step.mid(7)));
        return QStringLiteral("ok");
    }
    return {};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList steps = app.arguments().mid(1);
    std::chrono::milliseconds timeout{5000};
    if (!steps.isEmpty() && steps.front().startsWith(QLatin1String("--timeout-ms="))) {
        timeout = std::chrono::milliseconds(steps.takeFirst().mid(13).toInt());
    }

    auto store = tessivar::platform::createSecretServiceStore(timeout);
    QTextStream out(stdout);
    for (const QString &step : steps) {
        QString line;
        try {
            line = runStep(*store, step);
        } catch (const SecretStoreError &error) {
            line = QStringLiteral("error:") + error.sentence();
        }
        if (line.isEmpty()) {
            std::fprintf(stderr, "secret_store_probe: bad step %s\n", qPrintable(step));
            return 2;
        }
        out << line << '\n';
        out.flush();
    }
    return 0;
}
