/*
 * Flattens the filtered server sections into one list of header rows and card rows for QML. The
 * whole model is rebuilt whenever the filtered state changes. Connection status is not stored in
 * the rows: data() reads it live from the connected-ids state, so a change there only re-signals
 * two roles. Delete and wake look the server up among the current rows and run in coroutines.
 * These coroutines report through message() after checking a QPointer to the model.
 */
#include "servers_list_model.h"

#include "core/di/provider.h"
#include "features/network/application/wake_on_lan_service.h"
#include "features/servers/data/server_providers.h"

#include <QColor>
#include <QPointer>

namespace tessivar::servers {

namespace {

QCoro::Task<void> removeTask(QPointer<ServersListModel> model,
                             std::shared_ptr<ServerRepository> repository, QString id,
                             QString label) {
    // A failed deletion is not caught: the list shows what the repository reports.
    co_await repository->remove(id);
    // Reached only when remove completed without throwing. The message uses the label captured
    // before deletion, since the row may already be gone.
    if (model)
        Q_EMIT model->message(deletedMessage(label), false);
}

QCoro::Task<void> wakeTask(QPointer<ServersListModel> model,
                           std::shared_ptr<network::WakeOnLanService> service, Server server) {
    // The server was copied into the task, so the wake uses the values captured when the action
    // was invoked.
    const network::WolResult result = co_await service->wake(std::move(server));
    // Any result other than sent is flagged as an error.
    if (model)
        Q_EMIT model->message(network::wolMessage(result), result != network::WolResult::sent);
}

} // namespace

ServersListModel::ServersListModel(QObject *parent) : QAbstractListModel(parent) {
    di::ProviderContainer *root = di::ProviderContainer::root();
    m_filtered = root->read(filteredServersProvider);
    m_query = root->read(serverSearchQueryProvider);
    m_connected = root->read(connectedServerIdsProvider);
    // Any change of the filtered state rebuilds every row.
    m_filteredSub = m_filtered->listen([this](const ServerSections &) { rebuild(); });
    // Connected ids affect only ConnectedRole and PillTextRole, which data() computes on demand.
    // Re-signalling those two roles over all rows is therefore enough, and with no rows there is
    // nothing to signal.
    m_connectedSub = m_connected->listen([this](const QSet<QString> &) {
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1),
                               {ConnectedRole, PillTextRole});
    });
    // Builds the first rows from whatever value the state holds now.
    rebuild();
}

void ServersListModel::rebuild() {
    // A full reset makes QML re-read every row; rows are not diffed.
    beginResetModel();
    m_rows.clear();
    const ServerSections &value = m_filtered->value();
    // While the state is loading or failed, the model has no rows.
    if (value.hasData()) {
        for (const ServerSection &section : value.data) {
            // Each section gives one header row followed by one card per server. For example,
            // groups of 3 and 1 servers give 2 + 3 + 1 = 6 rows.
            m_rows.append(Row{true, sectionHeaderText(section.group), {}});
            for (const Server &server : section.servers)
                m_rows.append(Row{false, {}, server});
        }
    }
    endResetModel();
    // changed() refreshes status, errorText and empty, which all read the filtered state.
    Q_EMIT changed();
}

int ServersListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ServersListModel::data(const QModelIndex &index, int role) const {
    // A row past the end yields an empty variant instead of an out-of-range read.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    // Header rows are never connected; their server field is a default record.
    const bool connected = !row.header && m_connected->value().contains(row.server.id);
    switch (role) {
    case KindRole:
        return row.header ? QStringLiteral("header") : QStringLiteral("card");
    case TitleRole:
        return row.title;
    case ServerIdRole:
        return row.server.id;
    case LabelRole:
        return row.server.label;
    case ConnectionStringRole:
        return row.header ? QString() : row.server.connectionString();
    case DotColorRole:
        // The stored uint32 is read as ARGB, alpha included.
        return QColor::fromRgba(row.server.color);
    case HasMacRole:
        // True whenever a MAC address is set, even if its text is empty.
        return bool(row.server.macAddress);
    case ConnectedRole:
        return connected;
    case PillTextRole:
        return row.header ? QString() : statusPillText(row.server, connected);
    default:
        return {};
    }
}

QHash<int, QByteArray> ServersListModel::roleNames() const {
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {ServerIdRole, "serverId"},
            {LabelRole, "label"},
            {ConnectionStringRole, "connectionString"},
            {DotColorRole, "dotColor"},
            {HasMacRole, "hasMac"},
            {ConnectedRole, "connected"},
            {PillTextRole, "pillText"}};
}

QString ServersListModel::status() const {
    const ServerSections &value = m_filtered->value();
    if (value.isLoading())
        return QStringLiteral("loading");
    // When the state is not loading, an error takes precedence over data.
    return value.hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString ServersListModel::errorText() const {
    const ServerSections &value = m_filtered->value();
    return value.hasError() ? QStringLiteral("Erreur : ") + state::errorText(value.error)
                            : QString();
}

bool ServersListModel::empty() const {
    // Empty means loaded with no rows. A loading or failed state is never reported as empty.
    return m_filtered->value().hasData() && m_rows.isEmpty();
}

QString ServersListModel::query() const {
    return m_query->value();
}

void ServersListModel::setQuery(const QString &query) {
    // Setting the same text does nothing, so no write and no signal.
    if (query == m_query->value())
        return;
    m_query->set(query);
    Q_EMIT queryChanged();
}

const Server *ServersListModel::find(const QString &serverId) const {
    // A linear search over the current rows. A server hidden by the search is not found, so
    // actions on it do nothing.
    for (const Row &row : m_rows) {
        if (!row.header && row.server.id == serverId)
            return &row.server;
    }
    return nullptr;
}

QString ServersListModel::label(const QString &serverId) const {
    const Server *s = find(serverId);
    return s ? s->label : QString();
}

QString ServersListModel::connectionString(const QString &serverId) const {
    const Server *s = find(serverId);
    return s ? s->connectionString() : QString();
}

QString ServersListModel::deleteDialogBody(const QString &serverId) const {
    return servers::deleteDialogBody(label(serverId));
}

void ServersListModel::remove(const QString &serverId) {
    const Server *s = find(serverId);
    if (!s)
        return;
    auto repository = di::ProviderContainer::root()->read(serverRepositoryProvider);
    // id and label are passed by value because a rebuild during the await can remove the row that
    // s points into.
    removeTask(this, repository, s->id, s->label);
}

void ServersListModel::wake(const QString &serverId) {
    const Server *s = find(serverId);
    if (!s)
        return;
    auto service = di::ProviderContainer::root()->read(network::wakeOnLanServiceProvider);
    // *s is copied into the task for the same reason.
    wakeTask(this, service, *s);
}

} // namespace tessivar::servers
