// Secret Service store over libsecret's asynchronous API.
//
// Only asynchronous calls are used: a service that owns its bus name but never answers makes
// the synchronous ones block for tens of seconds. Qt runs the glib main context in its event
// loop, so the callbacks arrive on the calling thread and resume the awaiting coroutine there.
// Nothing here ever asks the service to prompt (unlock, create a keyring): a prompt that
// cannot be shown would only end at the deadline.

#include "core/platform/secret_store_linux.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>
#include <vector>

namespace tessivar::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kDefaultTimeout = 5s;

// ---- Owning handles for glib objects ----------------------------------------------------

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, ObjectUnref>;

template <typename T> Ref<T> retain(T *object) {
    return Ref<T>(object ? static_cast<T *>(g_object_ref(object)) : nullptr);
}

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
struct VariantUnref {
    void operator()(GVariant *variant) const { g_variant_unref(variant); }
};
struct ValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};

// ---- Sentences shown to the user ----------------------------------------------------------

QString noSessionBusSentence() {
    return QStringLiteral("Aucun trousseau de secrets n'est disponible : aucun bus de session "
                          "D-Bus n'est accessible.");
}
QString noServiceSentence() {
    return QStringLiteral("Aucun trousseau de secrets n'est disponible : le service Secret "
                          "Service ne répond pas sur le bus de session.");
}
QString timeoutSentence() {
    return QStringLiteral("Le trousseau de secrets n'a pas répondu à temps.");
}
QString lockedSentence() {
    return QStringLiteral(
        "Le trousseau de secrets est verrouillé : déverrouillez-le puis réessayez.");
}
QString noDefaultCollectionSentence() {
    return QStringLiteral("Le trousseau de secrets n'a pas de collection par défaut où "
                          "enregistrer le secret.");
}
QString unexpectedReplySentence() {
    return QStringLiteral("Le trousseau de secrets a renvoyé une réponse inattendue.");
}
QString missingValueSentence() {
    return QStringLiteral("Le trousseau de secrets n'a pas fourni la valeur enregistrée.");
}

// Service errors carry only the service's own wording, never the value we sent.
SecretStoreError toStoreError(ErrorPtr error) {
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return SecretStoreError(timeoutSentence()); // we only cancel at the deadline
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return SecretStoreError(lockedSentence());
    if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
        g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CLOSED))
        return SecretStoreError(noServiceSentence());

    g_dbus_error_strip_remote_error(error.get());
    QString detail = QString::fromUtf8(error->message).trimmed();
    while (detail.endsWith(QLatin1Char('.')))
        detail.chop(1);
    if (detail.isEmpty())
        return SecretStoreError(QStringLiteral("Le trousseau de secrets a renvoyé une erreur."));
    return SecretStoreError(
        QStringLiteral("Le trousseau de secrets a renvoyé une erreur : %1.").arg(detail));
}

void throwIfError(GError *error) {
    if (error)
        throw toStoreError(ErrorPtr(error));
}

// ---- One store call: its D-Bus round trips share a cancellable and a single deadline ------

class Operation {
public:
    // What a glib async call hands to its callback, for the matching _finish function.
    struct Completed {
        Ref<GObject> source;
        Ref<GAsyncResult> result;
    };

    explicit Operation(std::chrono::milliseconds timeout) : m_cancellable(g_cancellable_new()) {
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] { expire(); });
        m_deadline.start(timeout);
    }
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

    // co_await op.call([](GCancellable *c, GAsyncReadyCallback cb, gpointer data) {
    //     some_async_function(..., c, cb, data); });
    template <typename Start> auto call(Start start) {
        return Awaiter<Start>(*this, std::move(start));
    }

private:
    struct Pending {
        std::coroutine_handle<> waiter;
        Completed completed;
    };

    template <typename Start> class Awaiter {
    public:
        Awaiter(Operation &op, Start start) : m_op(op), m_start(std::move(start)) {}

        bool await_ready() const noexcept { return m_op.m_expired; }
        void await_suspend(std::coroutine_handle<> waiter) {
            m_pending = std::make_shared<Pending>();
            m_pending->waiter = waiter;
            m_op.m_pending = m_pending;
            // The callback owns a reference: it may come long after the deadline.
            m_start(m_op.m_cancellable.get(), &Operation::onReady,
                    new std::shared_ptr<Pending>(m_pending));
        }
        Completed await_resume() {
            m_op.m_pending.reset();
            if (m_op.m_expired)
                throw SecretStoreError(timeoutSentence());
            return std::move(m_pending->completed);
        }

    private:
        Operation &m_op;
        Start m_start;
        std::shared_ptr<Pending> m_pending;
    };

    static void onReady(GObject *source, GAsyncResult *result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Pending>> holder(
            static_cast<std::shared_ptr<Pending> *>(data));
        Pending &pending = **holder;
        if (!pending.waiter)
            return; // abandoned at the deadline
        pending.completed = {retain(source), retain(result)};
        std::exchange(pending.waiter, {}).resume();
    }

    // Does not wait for the cancelled call to report back: a service (or an event loop without
    // glib) that never calls back must not keep the caller waiting past the deadline.
    void expire() {
        m_expired = true;
        std::coroutine_handle<> waiter;
        if (auto pending = std::exchange(m_pending, {}))
            waiter = std::exchange(pending->waiter, {});
        // Detached first: a callback run from within cancel() must find no one to resume.
        g_cancellable_cancel(m_cancellable.get());
        // Resumed from the event loop, not from inside the timer's signal: the coroutine may
        // end there and destroy this operation with its timer.
        if (waiter)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    Ref<GCancellable> m_cancellable;
    QTimer m_deadline;
    bool m_expired = false;
    std::shared_ptr<Pending> m_pending;
};

// ---- Secret Service steps -----------------------------------------------------------------

const SecretSchema *schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        s.name = "app.tessivar.ssh.Secret";
        s.flags = SECRET_SCHEMA_NONE; // the schema name is matched too: other apps' items stay out
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

std::unique_ptr<GHashTable, HashTableUnref> attributesFor(const QString &key) {
    std::unique_ptr<GHashTable, HashTableUnref> table(
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("key"), g_strdup(key.toUtf8().constData()));
    return table;
}

QCoro::Task<Ref<SecretService>> connectToService(Operation &op) {
    // Asked separately so that a missing session bus gets its own sentence.
    auto bus = co_await op.call([](GCancellable *c, GAsyncReadyCallback cb, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, c, cb, data);
    });
    GError *error = nullptr;
    Ref<GDBusConnection> connection(g_bus_get_finish(bus.result.get(), &error));
    if (error) {
        ErrorPtr owned(error);
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            throw SecretStoreError(timeoutSentence());
        throw SecretStoreError(noSessionBusSentence());
    }

    auto got = co_await op.call([](GCancellable *c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_get(SECRET_SERVICE_NONE, c, cb, data);
    });
    Ref<SecretService> service(secret_service_get_finish(got.result.get(), &error));
    throwIfError(error);
    co_return service;
}

// The collection new secrets go to; null when the service has none.
QCoro::Task<Ref<SecretCollection>> defaultCollection(Operation &op, SecretService *service) {
    auto done = co_await op.call([service](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c,
                                    cb, d);
    });
    GError *error = nullptr;
    Ref<SecretCollection> collection(secret_collection_for_alias_finish(done.result.get(), &error));
    throwIfError(error);
    co_return collection;
}

// Asks the service rather than trusting the proxy's cached property, which may predate a lock.
QCoro::Task<void> requireUnlocked(Operation &op, SecretCollection *collection) {
    auto done = co_await op.call([collection](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        g_dbus_proxy_call(G_DBUS_PROXY(collection), "org.freedesktop.DBus.Properties.Get",
                          g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                          G_DBUS_CALL_FLAGS_NONE, -1, c, cb, d);
    });
    GError *error = nullptr;
    std::unique_ptr<GVariant, VariantUnref> reply(
        g_dbus_proxy_call_finish(G_DBUS_PROXY(collection), done.result.get(), &error));
    throwIfError(error);
    if (!g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(v)")))
        throw SecretStoreError(unexpectedReplySentence());
    GVariant *raw = nullptr;
    g_variant_get(reply.get(), "(v)", &raw);
    std::unique_ptr<GVariant, VariantUnref> locked(raw);
    if (!g_variant_is_of_type(locked.get(), G_VARIANT_TYPE_BOOLEAN))
        throw SecretStoreError(unexpectedReplySentence());
    if (g_variant_get_boolean(locked.get()))
        throw SecretStoreError(lockedSentence());
}

// Our items for `key` in the collection. A locked item is an error, not an absence.
QCoro::Task<std::vector<Ref<SecretItem>>> findItems(Operation &op, SecretCollection *collection,
                                                    const QString &key, int flags) {
    auto attributes = attributesFor(key);
    auto done = co_await op.call([&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_collection_search(collection, schema(), attributes.get(),
                                 SecretSearchFlags(SECRET_SEARCH_ALL | flags), c, cb, d);
    });
    GError *error = nullptr;
    GList *found = secret_collection_search_finish(collection, done.result.get(), &error);
    throwIfError(error);
    std::vector<Ref<SecretItem>> items;
    for (GList *node = found; node; node = node->next)
        items.emplace_back(SECRET_ITEM(node->data)); // takes the list's reference
    g_list_free(found);
    for (const auto &item : items) {
        if (secret_item_get_locked(item.get()))
            throw SecretStoreError(lockedSentence());
    }
    co_return items;
}

QCoro::Task<std::optional<QString>> readSecret(std::chrono::milliseconds timeout, QString key) {
    Operation op(timeout);
    auto service = co_await connectToService(op);
    auto collection = co_await defaultCollection(op, service.get());
    if (!collection)
        co_return std::nullopt; // nothing of ours can exist without a default collection
    co_await requireUnlocked(op, collection.get());
    auto items = co_await findItems(op, collection.get(), key, SECRET_SEARCH_LOAD_SECRETS);
    if (items.empty())
        co_return std::nullopt;

    // Writes replace, so there is one item unless another client added a twin: take the newest.
    auto newest = std::max_element(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return secret_item_get_modified(a.get()) < secret_item_get_modified(b.get());
    });
    std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(newest->get()));
    if (!value)
        throw SecretStoreError(missingValueSentence());
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    co_return QString::fromUtf8(bytes, qsizetype(length));
}

QCoro::Task<void> writeSecret(std::chrono::milliseconds timeout, QString key, QString text) {
    Operation op(timeout);
    auto service = co_await connectToService(op);
    auto collection = co_await defaultCollection(op, service.get());
    if (!collection)
        throw SecretStoreError(noDefaultCollectionSentence());
    co_await requireUnlocked(op, collection.get());

    auto attributes = attributesFor(key);
    const QByteArray label = QStringLiteral("Tessivar SSH: %1").arg(key).toUtf8();
    std::unique_ptr<SecretValue, ValueUnref> value;
    {
        QByteArray bytes = text.toUtf8();
        value.reset(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
        bytes.fill('\0');
    }
    auto done = co_await op.call([&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_item_create(collection.get(), schema(), attributes.get(), label.constData(),
                           value.get(), SECRET_ITEM_CREATE_REPLACE, c, cb, d);
    });
    GError *error = nullptr;
    Ref<SecretItem> item(secret_item_create_finish(done.result.get(), &error));
    throwIfError(error);
}

QCoro::Task<void> removeSecret(std::chrono::milliseconds timeout, QString key) {
    Operation op(timeout);
    auto service = co_await connectToService(op);
    auto collection = co_await defaultCollection(op, service.get());
    if (!collection)
        co_return;
    co_await requireUnlocked(op, collection.get());
    auto items = co_await findItems(op, collection.get(), key, SECRET_SEARCH_NONE);
    for (const auto &item : items) {
        SecretItem *raw = item.get();
        auto done = co_await op.call([raw](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
            secret_item_delete(raw, c, cb, d);
        });
        GError *error = nullptr;
        secret_item_delete_finish(raw, done.result.get(), &error);
        throwIfError(error);
    }
}

// Holds no state a pending call needs: a call outlives the store object safely.
class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    QCoro::Task<std::optional<QString>> read(QString key) override {
        return readSecret(m_timeout, std::move(key));
    }
    QCoro::Task<void> write(QString key, QString value) override {
        return writeSecret(m_timeout, std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override {
        return removeSecret(m_timeout, std::move(key));
    }

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace

std::shared_ptr<SecretStore> createSecretServiceStore(std::chrono::milliseconds timeout) {
    return std::make_shared<SecretServiceStore>(timeout);
}

std::shared_ptr<SecretStore> createPlatformSecretStore() {
    return createSecretServiceStore(kDefaultTimeout);
}

} // namespace tessivar::platform
