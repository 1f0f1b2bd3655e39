#pragma once

#include "core/di/provider.h"
#include "core/state/state_holder.h"
#include "features/servers/application/server_sections.h"
#include "features/servers/domain/server_repository.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tessivar::servers {

using ServersList = state::AsyncValue<QList<Server>>;
using ServerSections = state::AsyncValue<QList<ServerSection>>;

// The repository's live list: loading until its first list, then the latest list or error.
class ServersListState : public state::StateHolder<ServersList> {
public:
    explicit ServersListState(std::shared_ptr<ServerRepository> repository);

private:
    async::Subscription m_subscription;
};

// The search field's text exactly as typed.
class ServerSearchQuery : public state::StateHolder<QString> {};

// The list as shown: recomputed from scratch whenever the list or the query changes.
class FilteredServersState : public state::StateHolder<ServerSections> {
public:
    FilteredServersState(std::shared_ptr<ServersListState> list,
                         std::shared_ptr<ServerSearchQuery> query);

private:
    void recompute();

    std::shared_ptr<ServersListState> m_list;
    std::shared_ptr<ServerSearchQuery> m_query;
    async::Subscription m_listSub;
    async::Subscription m_querySub;
};

// What the servers list needs to know of the one SSH session: the id of the server it is
// connected to, if any. The session controller provides it; the default never connects.
class ConnectedSessionSource {
public:
    virtual ~ConnectedSessionSource() = default;
    virtual std::optional<QString> connectedServerId() const = 0;
    // Called after every change of the session's state.
    [[nodiscard]] virtual async::Subscription onChanged(std::function<void()> listener) = 0;
};

// Ids of the servers shown as connected: the session's server while it is connected.
class ConnectedServerIds : public state::StateHolder<QSet<QString>> {
public:
    explicit ConnectedServerIds(std::shared_ptr<ConnectedSessionSource> source);

private:
    void follow();

    std::shared_ptr<ConnectedSessionSource> m_source;
    async::Subscription m_subscription;
};

extern const di::Provider<ServersListState> serversListProvider;
extern const di::Provider<ServerSearchQuery> serverSearchQueryProvider;
extern const di::Provider<FilteredServersState> filteredServersProvider;
extern const di::Provider<ConnectedServerIds> connectedServerIdsProvider;
// Seam for the session controller; bind it where the controller is built.
extern const di::Provider<ConnectedSessionSource> connectedSessionSourceProvider;

} // namespace tessivar::servers
