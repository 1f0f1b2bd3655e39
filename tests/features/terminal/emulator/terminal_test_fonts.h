#pragma once

#include <QDir>
#include <QFont>
#include <QFontDatabase>

// The app registers "TessivarMono" from its own assets; tests use the system's copy.
inline void loadTerminalTestFonts() {
    const QDir dir(QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono"));
    for (const QString &file : dir.entryList({QStringLiteral("JetBrainsMono-*.ttf")}))
        QFontDatabase::addApplicationFont(dir.filePath(file));
    QFont::insertSubstitution(QStringLiteral("TessivarMono"), QStringLiteral("JetBrains Mono"));
}
