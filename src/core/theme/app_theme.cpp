/*
 * Registers the embedded font files with Qt, records whether the outlined icon face loaded, and
 * turns TextStyleDef entries into QFont objects. registerAppFonts must run before
 * AppTheme::iconOutlined is read, because the flag stays false until a registration finds that
 * family.
 */
#include "app_theme.h"

#include <QFontDatabase>

namespace tessivar::theme {

namespace {
bool g_outlinedLoaded = false;
}

QStringList registerAppFonts() {
    // The static list acts as a cache, so a later call returns it without registering again. The
    // one exception is a first call that loaded no family at all: then the list is still empty and
    // registration is tried again.
    static QStringList families;
    if (!families.isEmpty())
        return families;
    static const char *const files[] = {
        ":/fonts/Inter-Regular.otf",
        ":/fonts/Inter-Medium.otf",
        ":/fonts/Inter-SemiBold.otf",
        ":/fonts/Inter-Bold.otf",
        ":/fonts/JetBrainsMono-Regular.ttf",
        ":/fonts/JetBrainsMono-Medium.ttf",
        ":/fonts/JetBrainsMono-Bold.ttf",
        ":/fonts/MaterialIcons-Regular.ttf",
        ":/fonts/material-icons-outlined.woff2",
    };
    for (const char *file : files) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        // A file that fails to load is skipped, and the others still register.
        if (id < 0)
            continue;
        // A family shared by several weight files, such as Inter, is listed only once.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    g_outlinedLoaded = families.contains(QStringLiteral("Material Icons Outlined"));
    // The terminal draws with these two names.
    QFont::insertSubstitution(QStringLiteral("TessivarSans"), QStringLiteral("Inter"));
    QFont::insertSubstitution(QStringLiteral("TessivarMono"), QStringLiteral("JetBrains Mono"));
    return families;
}

QFont fontFor(const TextStyleDef &style) {
    // Inter or JetBrains Mono is chosen by face. A size of 0 falls back to defaultTextSize, so ui
    // gives Inter at 14 px. The size is truncated to whole pixels. Weight and letter spacing are
    // set only when non-zero, so the negative spacing of titleLarge is applied.
    QFont font(style.face == TextStyleDef::inter ? QStringLiteral("Inter")
                                                 : QStringLiteral("JetBrains Mono"));
    font.setPixelSize(int(style.size > 0 ? style.size : defaultTextSize));
    if (style.weight > 0)
        font.setWeight(QFont::Weight(style.weight));
    if (style.spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.spacing);
    return font;
}

QString AppTheme::iconOutlined() const {
    // Without the outlined face, the filled one still shows every icon.
    return g_outlinedLoaded ? QStringLiteral("Material Icons Outlined")
                            : QStringLiteral("Material Icons");
}

} // namespace tessivar::theme
