#pragma once

#include "features/servers/domain/server.h"
#include "features/settings/data/settings_providers.h"
#include "features/terminal/application/ssh_session_controller.h"
#include "features/terminal/domain/known_hosts.h"
#include "features/terminal/presentation/ctrl_latch.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace tessivar::terminal {

class TerminalModel;

// What the terminal screen shows and does for one server: the header's texts and buttons,
// the body's mode, the Ctrl latch, and the host-key questions it asks the user. The QML
// screen is a thin view over it.
class TerminalScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(QColor subtitleColor READ subtitleColor NOTIFY stateChanged)
    Q_PROPERTY(bool showReconnect READ showReconnect NOTIFY stateChanged)
    Q_PROPERTY(bool showDisconnect READ showDisconnect NOTIFY stateChanged)
    Q_PROPERTY(bool showKeysBar READ showKeysBar NOTIFY stateChanged)
    Q_PROPERTY(bool showConnectingCover READ showConnectingCover NOTIFY stateChanged)
    Q_PROPERTY(bool showErrorView READ showErrorView NOTIFY stateChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool ctrlArmed READ ctrlArmed WRITE setCtrlArmed NOTIFY ctrlArmedChanged)
    Q_PROPERTY(QObject *terminalModel READ terminalModel CONSTANT)
    Q_PROPERTY(QVariantList keyChips READ keyChips CONSTANT)
    Q_PROPERTY(double greenIntensity READ greenIntensity NOTIFY prefsChanged)
    Q_PROPERTY(double fontSize READ fontSize NOTIFY prefsChanged)
    Q_PROPERTY(double density READ density NOTIFY prefsChanged)
    Q_PROPERTY(int font READ font NOTIFY prefsChanged)

public:
    TerminalScreenState(std::shared_ptr<SshSessionController> controller, servers::Server server,
                        QObject *parent = nullptr);
    ~TerminalScreenState() override;

    QString title() const { return m_server.label; }
    QString subtitle() const;
    QColor subtitleColor() const;
    bool showReconnect() const;
    bool showDisconnect() const;
    bool showKeysBar() const;
    bool showConnectingCover() const;
    bool showErrorView() const;
    bool connected() const;
    QString errorMessage() const;
    bool ctrlArmed() const { return m_latch.isActive(); }
    void setCtrlArmed(bool armed);
    QObject *terminalModel() const;
    QVariantList keyChips() const;

    // The terminal follows the user's preferences while the screen is shown.
    void setPrefsSource(std::shared_ptr<settings::TerminalPrefsNotifier> prefs);
    double greenIntensity() const { return m_prefs.greenIntensity; }
    double fontSize() const { return m_prefs.fontSize; }
    double density() const { return m_prefs.density; }
    int font() const { return int(m_prefs.font); }

    // Once, after the first frame: connects unless this server's session is already live.
    Q_INVOKABLE void open();
    // "Reconnecter" and "Réessayer": the server of the last connect, asking through this
    // screen so a question never goes to a screen that is closed.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void disconnectAndLeave();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void sendSpecialKey(int key);
    // The terminal view's key hook: true when the latch took the key.
    Q_INVOKABLE bool onTerminalKey(int key, int modifiers, const QString &text);
    // The user's answer to the pending host-key question.
    Q_INVOKABLE void answerHostKey(bool trusted);

    HostKeyVerifier verifier();
    // The screen is no longer shown: questions are answered no without asking.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void stateChanged();
    void ctrlArmedChanged();
    // Ask the user; the dialog answers through answerHostKey.
    void hostKeyQuestion(const QVariantMap &dialog);
    void leaveRequested();
    // A new connection is up: the view should take the keyboard focus.
    void focusRequested();
    void prefsChanged();

private:
    struct PendingAnswer;
    static QCoro::Task<bool> ask(QPointer<TerminalScreenState> self, HostKeyPrompt prompt);

    std::shared_ptr<SshSessionController> m_controller;
    servers::Server m_server;
    async::Subscription m_stateSub;
    SshSessionStatus m_lastStatus;
    CtrlLatch m_latch;
    bool m_closed = false;
    std::shared_ptr<PendingAnswer> m_pending;
    std::shared_ptr<settings::TerminalPrefsNotifier> m_prefsSource;
    settings::TerminalPrefs m_prefs;
};

} // namespace tessivar::terminal
