#pragma once

#include "core/async/subscription.h"
#include "features/servers/application/servers_providers.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tessivar::servers {

// The servers screen's rows (section headers and cards) over the list state; writes only
// the search text. Reads its providers from the application's root scope.
class ServersListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        ServerIdRole,
        LabelRole,
        ConnectionStringRole,
        DotColorRole,
        HasMacRole,
        ConnectedRole,
        PillTextRole,
    };

    explicit ServersListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString status() const;
    QString errorText() const;
    bool empty() const;
    QString query() const;
    void setQuery(const QString &query);

    Q_INVOKABLE QString label(const QString &serverId) const;
    Q_INVOKABLE QString connectionString(const QString &serverId) const;
    Q_INVOKABLE QString deleteDialogBody(const QString &serverId) const;
    // Deletes, then emits message() with the confirmation, unless the model is gone.
    Q_INVOKABLE void remove(const QString &serverId);
    // Wakes the server, then emits message() with the result's text.
    Q_INVOKABLE void wake(const QString &serverId);

Q_SIGNALS:
    void changed();
    void queryChanged();
    void message(const QString &text, bool isError);

private:
    struct Row {
        bool header;
        QString title;
        Server server;
    };
    void rebuild();
    const Server *find(const QString &serverId) const;

    std::shared_ptr<FilteredServersState> m_filtered;
    std::shared_ptr<ServerSearchQuery> m_query;
    std::shared_ptr<ConnectedServerIds> m_connected;
    async::Subscription m_filteredSub;
    async::Subscription m_connectedSub;
    QList<Row> m_rows;
};

} // namespace tessivar::servers
