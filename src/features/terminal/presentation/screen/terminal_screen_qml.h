#pragma once

#include "features/terminal/emulator/terminal_selection.h"
#include "features/terminal/presentation/terminal_view.h"
#include "terminal_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tessivar::terminal {

// Builds the state of a terminal screen from the services of the root scope.
class TerminalScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // The state for the saved server with that id, owned by parent; nullptr when the server
    // is unknown.
    Q_INVOKABLE tessivar::terminal::TerminalScreenState *create(const QString &serverId,
                                                                QObject *parent);
};

struct TerminalScreenStateForeign {
    Q_GADGET
    QML_FOREIGN(tessivar::terminal::TerminalScreenState)
    QML_NAMED_ELEMENT(TerminalScreenState)
    QML_UNCREATABLE("made by TerminalScreens.create")
};

struct TerminalViewForeign {
    Q_GADGET
    QML_FOREIGN(tessivar::terminal::TerminalView)
    QML_NAMED_ELEMENT(TerminalView)
};

struct TerminalSelectionForeign {
    Q_GADGET
    QML_FOREIGN(tessivar::terminal::TerminalSelection)
    QML_NAMED_ELEMENT(TerminalSelection)
};

} // namespace tessivar::terminal
