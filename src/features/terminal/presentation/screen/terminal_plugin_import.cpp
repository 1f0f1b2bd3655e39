// Linked into the app itself so the static QML module's registration is kept.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tessivar_TerminalPlugin)
