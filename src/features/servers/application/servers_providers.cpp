/*
 * Reactive state behind the servers screen. The list follows the repository's watch stream, and
 * the filtered sections are recomputed from the list and the query whenever either one changes.
 * The connected ids follow whichever session source is bound, which by default is one that never
 * connects. Each provider builds its holder from dependencies read from the container.
 */
#include "servers_providers.h"

#include "features/servers/data/server_providers.h"

namespace tessivar::servers {

ServersListState::ServersListState(std::shared_ptr<ServerRepository> repository) {
    // BoxServerRepository calls onList synchronously inside watchAll, so the first set happens
    // before m_subscription is assigned.
    m_subscription = repository->watchAll(
        [this](const QList<Server> &list) { set(ServersList::of(list)); },
        [this](std::exception_ptr error) { set(ServersList::failure(std::move(error))); });
}

FilteredServersState::FilteredServersState(std::shared_ptr<ServersListState> list,
                                           std::shared_ptr<ServerSearchQuery> query)
    : m_list(std::move(list)), m_query(std::move(query)) {
    // Computed once before subscribing, so the value is correct even if neither source ever
    // changes.
    recompute();
    m_listSub = m_list->listen([this](const ServersList &) { recompute(); });
    m_querySub = m_query->listen([this](const QString &) { recompute(); });
}

void FilteredServersState::recompute() {
    const ServersList &list = m_list->value();
    // Loading and error states pass through unchanged; the query applies only to loaded data.
    if (list.isLoading())
        set(ServerSections::loading());
    else if (list.hasError())
        set(ServerSections::failure(list.error));
    else
        set(ServerSections::of(filterServers(list.data, m_query->value())));
}

ConnectedServerIds::ConnectedServerIds(std::shared_ptr<ConnectedSessionSource> source)
    : m_source(std::move(source)) {
    follow();
    m_subscription = m_source->onChanged([this]() { follow(); });
}

void ConnectedServerIds::follow() {
    // The set holds at most one id, because the source reports a single session.
    QSet<QString> ids;
    if (auto id = m_source->connectedServerId())
        ids.insert(*id);
    // Skips set when the set is unchanged, e.g. a status change between two non-connected states.
    if (ids != value())
        set(ids);
}

namespace {

class NeverConnected : public ConnectedSessionSource {
public:
    std::optional<QString> connectedServerId() const override { return std::nullopt; }
    // An empty subscription, because nothing ever changes.
    async::Subscription onChanged(std::function<void()>) override { return {}; }
};

} // namespace

const di::Provider<ServersListState> serversListProvider{
    "serversListProvider", [](di::ProviderContainer &c) {
        return std::make_shared<ServersListState>(c.read(serverRepositoryProvider));
    }};

const di::Provider<ServerSearchQuery> serverSearchQueryProvider{
    "serverSearchQueryProvider",
    [](di::ProviderContainer &) { return std::make_shared<ServerSearchQuery>(); }};

const di::Provider<FilteredServersState> filteredServersProvider{
    "filteredServersProvider", [](di::ProviderContainer &c) {
        return std::make_shared<FilteredServersState>(c.read(serversListProvider),
                                                      c.read(serverSearchQueryProvider));
    }};

// The default binding; replacing it with a ControllerSessionSource makes the connected ids follow
// the real session.
const di::Provider<ConnectedSessionSource> connectedSessionSourceProvider{
    "connectedSessionSourceProvider",
    [](di::ProviderContainer &) { return std::make_shared<NeverConnected>(); }};

const di::Provider<ConnectedServerIds> connectedServerIdsProvider{
    "connectedServerIdsProvider", [](di::ProviderContainer &c) {
        return std::make_shared<ConnectedServerIds>(c.read(connectedSessionSourceProvider));
    }};

} // namespace tessivar::servers
