/*
 * Declares the QML object behind the server form. The text fields are plain QString members
 * exposed with MEMBER, so QML writes them directly. The record fields notify only through
 * loaded(), and the secret fields only through secretsLoaded(). The validation messages are read
 * from m_errors and change only with errorsChanged(), emitted by save(). A friend access struct
 * lets the background tasks deliver secrets and save results without public setters.
 */
#pragma once

#include "features/servers/application/server_form.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tessivar::servers {

// The server form's state for QML: the typed values, the validators' messages and saving.
class ServerFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The id of the server to edit; empty for a new server. Set once, when the form opens.
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY loaded)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY loaded)
    Q_PROPERTY(QString title READ title NOTIFY loaded)
    Q_PROPERTY(QString label MEMBER m_label NOTIFY loaded)
    Q_PROPERTY(QString host MEMBER m_host NOTIFY loaded)
    Q_PROPERTY(QString port MEMBER m_port NOTIFY loaded)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY loaded)
    Q_PROPERTY(QString group MEMBER m_group NOTIFY loaded)
    Q_PROPERTY(QString tags MEMBER m_tags NOTIFY loaded)
    Q_PROPERTY(QString macAddress MEMBER m_macAddress NOTIFY loaded)
    Q_PROPERTY(QString broadcastAddress MEMBER m_broadcastAddress NOTIFY loaded)
    Q_PROPERTY(QString notes MEMBER m_notes NOTIFY loaded)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY secretsLoaded)
    Q_PROPERTY(QString privateKey MEMBER m_privateKey NOTIFY secretsLoaded)
    Q_PROPERTY(QString passphrase MEMBER m_passphrase NOTIFY secretsLoaded)
    Q_PROPERTY(
        bool privateKeyAuth READ privateKeyAuth WRITE setPrivateKeyAuth NOTIFY authTypeChanged)
    Q_PROPERTY(
        double selectedColor READ selectedColor WRITE setSelectedColor NOTIFY selectedColorChanged)
    Q_PROPERTY(QVariantList colorChoices READ colorChoices CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString labelError READ labelError NOTIFY errorsChanged)
    Q_PROPERTY(QString hostError READ hostError NOTIFY errorsChanged)
    Q_PROPERTY(QString portError READ portError NOTIFY errorsChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)

public:
    explicit ServerFormModel(QObject *parent = nullptr);

    // Derived from the edited record, so it reads back empty until a matching server has been
    // found.
    QString serverId() const { return m_editing ? m_editing->id : QString(); }
    void setServerId(const QString &id);
    bool isEditing() const { return m_editing.has_value(); }
    QString title() const;
    bool privateKeyAuth() const { return m_authType == AuthType::privateKey; }
    void setPrivateKeyAuth(bool on);
    // The uint32 ARGB colour widens exactly into a double.
    double selectedColor() const { return m_color; }
    void setSelectedColor(double color);
    QVariantList colorChoices() const;
    bool saving() const { return m_saving; }
    QString labelError() const { return m_errors.label; }
    QString hostError() const { return m_errors.host; }
    QString portError() const { return m_errors.port; }
    QString usernameError() const { return m_errors.username; }

    // Validates; when valid, stores the server and its secrets and emits saved(), or
    // failed() with "Erreur : " and the error's text.
    Q_INVOKABLE void save();

Q_SIGNALS:
    // Emitted when a server is loaded. It serves as the notify signal of serverId, isEditing,
    // title and every record field.
    void loaded();
    void secretsLoaded();
    void authTypeChanged();
    void selectedColorChanged();
    void savingChanged();
    void errorsChanged();
    // Each save() that passes validation ends in exactly one of saved() or failed(), unless the
    // model is destroyed first.
    void saved();
    void failed(const QString &message);

private:
    friend struct ServerFormModelAccess;
    void setSaving(bool saving);
    void applySecrets(const ServerSecrets &secrets);
    void finishSave(const QString &error);
    ServerFormInput input() const;
    void fill(const ServerFormInput &in);

    // Assigned only by setServerId; while empty the form creates a new server.
    std::optional<Server> m_editing;
    // Port and tags stay as the text QML edits, not as parsed values.
    QString m_label, m_host, m_port, m_username, m_group, m_tags, m_macAddress, m_broadcastAddress,
        m_notes, m_password, m_privateKey, m_passphrase;
    AuthType m_authType = AuthType::password;
    std::uint32_t m_color = defaultServerColor;
    // Makes save() ignore further calls while a save task is in flight; cleared by finishSave.
    bool m_saving = false;
    ServerFormErrors m_errors;
};

} // namespace tessivar::servers
