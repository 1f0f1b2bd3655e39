/*
 * Tests the providers that feed the server list screen. A ProviderContainer with overridden
 * sources stands in for the app: ManualRepository lets the test push lists and errors by hand, and
 * the session fakes control when a server counts as connected. filteredServersProvider combines
 * the repository stream with serverSearchQueryProvider, and connectedServerIdsProvider follows a
 * ConnectedSessionSource. The last test drives a real SshSessionController through a gated
 * transport.
 */
#include "../fake_session_source.h"
#include "core/async/completion.h"
#include "features/servers/application/controller_session_source.h"
#include "features/servers/application/servers_providers.h"
#include "features/servers/data/server_providers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <map>

#include <stdexcept>

using namespace tessivar;
using namespace tessivar::servers;

namespace {

Server server(const QString &label, std::optional<QString> group = std::nullopt) {
    Server s;
    s.id = label;
    s.label = label;
    s.group = std::move(group);
    return s;
}

// A repository whose stream the test drives by hand. Like the real one, a subscriber that
// comes after a list was emitted gets that list at once.
class ManualRepository : public ServerRepository {
public:
    // Each subscriber gets its own key from a counter, so removing one subscription never touches
    // another. The latest list is replayed at once, as the repository comment above describes.
    async::Subscription watchAll(ListHandler onList, ErrorHandler onError) override {
        const int key = m_next++;
        m_listeners[key] = {std::move(onList), std::move(onError)};
        if (m_last)
            m_listeners[key].first(*m_last);
        // The subscription captures this, so the repository must outlive every subscription it
        // returned.
        return async::Subscription([this, key]() { m_listeners.erase(key); });
    }
    QCoro::Task<void> upsert(Server) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
    QCoro::Task<std::optional<QString>> getSecret(QString, SecretKind) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> setSecret(QString, SecretKind, QString) override { co_return; }
    QCoro::Task<void> deleteSecrets(QString) override { co_return; }

    void emitList(const QList<Server> &list) {
        m_last = list;
        // Iterates over a copy of the map, so a handler that unsubscribes during delivery does not
        // invalidate the loop.
        for (auto &[key, handlers] : std::map(m_listeners))
            handlers.first(list);
    }
    void emitError(const char *text) {
        for (auto &[key, handlers] : std::map(m_listeners))
            handlers.second(std::make_exception_ptr(std::runtime_error(text)));
    }

private:
    std::map<int, std::pair<ListHandler, ErrorHandler>> m_listeners;
    std::optional<QList<Server>> m_last;
    int m_next = 0;
};

using test::FakeSession;

// A shell that stays open until closed, over a transport that connects when released.
struct QuietShell : terminal::SshShellSession {
    void write(const QByteArray &) override {}
    void resize(int, int) override {}
    async::Subscription onStdout(ChunkHandler) override { return {}; }
    async::Subscription onStderr(ChunkHandler) override { return {}; }
    // Waits until close() resolves finished.
    QCoro::Task<void> done() override {
        auto c = finished;
        co_await c;
    }
    void close() override { finished.resolve(); }
    async::Completion finished;
};

struct GatedTransport : terminal::SshTransport {
    QCoro::Task<std::unique_ptr<terminal::SshShellSession>>
    connect(Server, std::shared_ptr<ServerRepository>, int,
            std::shared_ptr<terminal::KnownHostsStore>, terminal::HostKeyVerifier, int) override {
        // connect stays pending until the test resolves gate, which holds the controller in its
        // connecting state.
        auto g = gate;
        co_await g;
        co_return std::make_unique<QuietShell>();
    }
    QCoro::Task<void> dispose() override { co_return; }
    ssh::SshClient *client() const override { return nullptr; }
    async::Completion gate;
};

// Reports a fixed 80 × 24 size and discards all output.
struct SilentTerminal : terminal::TerminalIo {
    void write(const QByteArray &) override {}
    void setOutputHandler(OutputHandler) override {}
    void setResizeHandler(ResizeHandler) override {}
    int columns() const override { return 80; }
    int rows() const override { return 24; }
};

QStringList groupsOf(const ServerSections &value) {
    QStringList out;
    for (const ServerSection &s : value.data)
        out.append(s.group);
    return out;
}

} // namespace

TEST(ServersProviders, SectionsFollowTheListAndTheQuery) {
    auto repo = std::make_shared<ManualRepository>();
    di::ProviderContainer c;
    c.overrideWith<ServerRepository>(serverRepositoryProvider, repo);
    auto filtered = c.read(filteredServersProvider);
    auto query = c.read(serverSearchQueryProvider);

    // Before the repository emits anything, the filtered value is loading, not empty data.
    EXPECT_TRUE(filtered->value().isLoading());

    repo->emitList({server("web", QString("prod")), server("db")});
    ASSERT_TRUE(filtered->value().hasData());
    EXPECT_EQ(groupsOf(filtered->value()), QStringList({"prod", ""}));

    // Changing the query refilters at once, without a new list from the repository.
    query->set("web");
    EXPECT_EQ(groupsOf(filtered->value()), QStringList({"prod"}));
    query->set("zzz");
    // A query that matches nothing gives data with no sections, not a loading or error state.
    EXPECT_TRUE(filtered->value().hasData());
    EXPECT_TRUE(filtered->value().data.isEmpty());
    query->set("");
    EXPECT_EQ(groupsOf(filtered->value()), QStringList({"prod", ""}));

    // An error from the repository stream becomes the provider's error state, and its message is
    // kept.
    repo->emitError("boîte illisible");
    ASSERT_TRUE(filtered->value().hasError());
    EXPECT_EQ(state::errorText(filtered->value().error), "boîte illisible");
    // The same instance is shared by every reader.
    EXPECT_EQ(c.read(filteredServersProvider), filtered);
}

TEST(ServersProviders, ConnectedIdsHoldTheSessionServerOnlyWhileConnected) {
    auto session = std::make_shared<FakeSession>();
    di::ProviderContainer c;
    c.overrideWith<ConnectedSessionSource>(connectedSessionSourceProvider, session);
    auto ids = c.read(connectedServerIdsProvider);
    int changes = 0;
    // Counts how many times the listener is notified, to show that repeated values are not
    // re-emitted.
    auto sub = ids->listen([&](const QSet<QString> &) { ++changes; });

    EXPECT_TRUE(ids->value().isEmpty());
    session->change(QString("abc"));
    EXPECT_EQ(ids->value(), QSet<QString>({"abc"}));
    // Reporting the same id again leaves the count at 1, so only real changes are emitted.
    session->change(QString("abc")); // no change, no new value
    EXPECT_EQ(changes, 1);
    session->change(std::nullopt);
    EXPECT_TRUE(ids->value().isEmpty());
    EXPECT_EQ(changes, 2);
}

TEST(ServersProviders, WithoutASessionNothingIsConnected) {
    di::ProviderContainer c;
    // With no override, the default session source reports no connected servers.
    EXPECT_TRUE(c.read(connectedServerIdsProvider)->value().isEmpty());
}

TEST(ServersProviders, ConnectedIdsFollowTheSessionController) {
    auto transport = std::make_shared<GatedTransport>();
    auto repo = std::make_shared<ManualRepository>();
    // The list is emitted before the controller subscribes, so the replay in watchAll hands it
    // over at once.
    repo->emitList({}); // the controller reads the stored list after connecting
    auto controller = std::make_shared<terminal::SshSessionController>(
        repo, [transport] { return transport; }, nullptr,
        [] { return std::make_unique<SilentTerminal>(); });
    di::ProviderContainer c;
    c.overrideWith<ConnectedSessionSource>(connectedSessionSourceProvider,
                                           std::make_shared<ControllerSessionSource>(controller));
    auto ids = c.read(connectedServerIdsProvider);

    // settle() lets the attempt run until it waits on the gate, so the check below sees the
    // connecting state.
    auto attempt = controller->connect(server("a"));
    test::settle();
    EXPECT_TRUE(ids->value().isEmpty()); // connecting is not connected
    transport->gate.resolve();
    test::run(std::move(attempt));
    EXPECT_EQ(ids->value(), QSet<QString>({"a"}));

    // Disconnecting removes the id again, through the same controller-backed source.
    test::run(controller->disconnect());
    EXPECT_TRUE(ids->value().isEmpty());
}
