/*
 * Drives the server form. The fields start with new-server defaults. Setting an id loads the
 * matching server from the current list state and then fetches its secrets in the background.
 * save() validates the typed values, builds a Server and hands it to a coroutine that stores it.
 * That coroutine reports back through a small access struct. The coroutines hold the model through
 * QPointer and check it before calling back, so a form destroyed during a task is not called.
 */
#include "server_form_model.h"

#include "core/di/provider.h"
#include "core/state/state_holder.h"
#include "features/servers/application/servers_providers.h"
#include "features/servers/data/server_providers.h"

#include <QPointer>

namespace tessivar::servers {

// Gives the free coroutines access to the model's private callbacks; it is the model's only
// friend.
struct ServerFormModelAccess {
    static void secrets(ServerFormModel *m, const ServerSecrets &s) { m->applySecrets(s); }
    static void finish(ServerFormModel *m, const QString &error) { m->finishSave(error); }
};

namespace {

QCoro::Task<void> loadTask(QPointer<ServerFormModel> model,
                           std::shared_ptr<ServerRepository> repository, QString id) {
    // A failure here is not reported: the secret fields stay empty.
    try {
        // The shared_ptr parameter keeps the repository alive across the await, even if the model
        // is destroyed meanwhile.
        const ServerSecrets secrets = co_await loadServerSecrets(*repository, id);
        if (model)
            ServerFormModelAccess::secrets(model, secrets);
    } catch (...) {
    }
}

QCoro::Task<void> saveTask(QPointer<ServerFormModel> model,
                           std::shared_ptr<ServerRepository> repository, Server server,
                           ServerFormInput input) {
    QString error;
    try {
        co_await saveServer(*repository, std::move(server), std::move(input));
    } catch (...) {
        // Every exception becomes a message, so finishSave still runs and resets saving.
        error = QStringLiteral("Erreur : ") + state::errorText(std::current_exception());
    }
    // If the model was destroyed during the save, the result is dropped.
    if (model)
        ServerFormModelAccess::finish(model, error);
}

} // namespace

ServerFormModel::ServerFormModel(QObject *parent) : QObject(parent) {
    // formInputFor with no server gives the new-server defaults.
    fill(formInputFor(std::nullopt));
}

void ServerFormModel::fill(const ServerFormInput &in) {
    m_label = in.label;
    m_host = in.host;
    m_port = in.port;
    m_username = in.username;
    m_group = in.group;
    m_tags = in.tags;
    m_macAddress = in.macAddress;
    m_broadcastAddress = in.broadcastAddress;
    m_notes = in.notes;
    m_authType = in.authType;
    m_color = in.color;
}

void ServerFormModel::setServerId(const QString &id) {
    // An empty id, or the id already being edited, changes nothing.
    if (id.isEmpty() || id == serverId())
        return;
    // The server is looked up in the current list snapshot. If nothing matches, m_editing is left
    // as it was and no signal is emitted.
    const auto list = di::ProviderContainer::root()->read(serversListProvider)->value();
    for (const Server &s : list.data) {
        if (s.id == id)
            m_editing = s;
    }
    if (!m_editing)
        return;
    fill(formInputFor(m_editing));
    Q_EMIT loaded();
    Q_EMIT authTypeChanged();
    Q_EMIT selectedColorChanged();
    // The secret fetch starts after the fields are filled and signalled, so loaded() comes before
    // secretsLoaded().
    loadTask(this, di::ProviderContainer::root()->read(serverRepositoryProvider), id);
}

QString ServerFormModel::title() const {
    return m_editing ? QStringLiteral("Modifier le serveur") : QStringLiteral("Nouveau serveur");
}

void ServerFormModel::setPrivateKeyAuth(bool on) {
    const AuthType type = on ? AuthType::privateKey : AuthType::password;
    if (type == m_authType)
        return;
    m_authType = type;
    Q_EMIT authTypeChanged();
}

void ServerFormModel::setSelectedColor(double color) {
    // QML numbers are doubles. Going through qint64 keeps ARGB values above 2^31, e.g.
    // 4294901760.0 becomes 0xFFFF0000.
    const auto value = std::uint32_t(qint64(color));
    if (value == m_color)
        return;
    m_color = value;
    Q_EMIT selectedColorChanged();
}

QVariantList ServerFormModel::colorChoices() const {
    QVariantList out;
    // Each colour is offered as a double, the same kind of number QML passes back to
    // setSelectedColor.
    for (std::uint32_t c : serverColorChoices())
        out.append(double(c));
    return out;
}

void ServerFormModel::applySecrets(const ServerSecrets &secrets) {
    // Only the secrets that exist replace what is in the fields.
    if (secrets.password)
        m_password = *secrets.password;
    if (secrets.privateKey)
        m_privateKey = *secrets.privateKey;
    if (secrets.passphrase)
        m_passphrase = *secrets.passphrase;
    Q_EMIT secretsLoaded();
}

ServerFormInput ServerFormModel::input() const {
    ServerFormInput in;
    in.label = m_label;
    in.host = m_host;
    in.port = m_port;
    in.username = m_username;
    in.group = m_group;
    in.tags = m_tags;
    in.macAddress = m_macAddress;
    in.broadcastAddress = m_broadcastAddress;
    in.notes = m_notes;
    in.password = m_password;
    in.privateKey = m_privateKey;
    in.passphrase = m_passphrase;
    in.authType = m_authType;
    in.color = m_color;
    return in;
}

void ServerFormModel::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void ServerFormModel::save() {
    // A second save while one is running is ignored.
    if (m_saving)
        return;
    const ServerFormInput in = input();
    // errorsChanged() is emitted on every attempt, valid or not, so the message properties always
    // reflect the latest validation.
    m_errors = validateServerForm(in);
    Q_EMIT errorsChanged();
    if (!m_errors.isValid())
        return;
    setSaving(true);
    // buildServer receives the edited server (if any), the current time and a freshly generated
    // id.
    Server server = buildServer(in, m_editing, LocalDateTime::now(), newServerId());
    saveTask(this, di::ProviderContainer::root()->read(serverRepositoryProvider), std::move(server),
             in);
}

void ServerFormModel::finishSave(const QString &error) {
    setSaving(false);
    // An empty error string means success.
    if (error.isEmpty())
        Q_EMIT saved();
    else
        Q_EMIT failed(error);
}

} // namespace tessivar::servers
