/*
 * Exposes the fixed palette and text styles to QML as a singleton. Every property is CONSTANT, so
 * bindings read each once and expect no change notifications. Colours come straight from the ARGB
 * constants, and fonts are rebuilt by fontFor on each read, so nothing is cached on the object.
 * The outlined icon name depends on registerAppFonts having run first. The invokables cover
 * upper-casing, the rail breakpoint and colours stored as numbers.
 */
#pragma once

#include "app_palette.h"
#include "app_typography.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tessivar::theme {

// Loads the embedded faces (Inter, JetBrains Mono, the two icon fonts) and maps the
// terminal's family names onto them. Returns the families that loaded.
QStringList registerAppFonts();

// Maps a style to a new QFont on each call: the family comes from the face, the pixel size
// defaults to 14, and weight and letter spacing are set only when non-zero.
QFont fontFor(const TextStyleDef &style);

// The palette and text styles, for QML.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor raised READ raised CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QFont ui READ ui CONSTANT)
    Q_PROPERTY(QFont mono READ mono CONSTANT)
    Q_PROPERTY(QFont monoLabel READ monoLabel CONSTANT)
    Q_PROPERTY(QFont monoSub READ monoSub CONSTANT)
    Q_PROPERTY(QFont pill READ pill CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont appBarTitle READ appBarTitle CONSTANT)
    Q_PROPERTY(double monoLabelLineHeight READ monoLabelLineHeight CONSTANT)
    Q_PROPERTY(QString iconFilled READ iconFilled CONSTANT)
    Q_PROPERTY(QString iconOutlined READ iconOutlined CONSTANT)

public:
    using QObject::QObject;

    // fromRgba keeps the alpha byte, and every palette constant has alpha 0xFF, so all these
    // colours are opaque.
    QColor background() const { return QColor::fromRgba(palette::background); }
    QColor surface() const { return QColor::fromRgba(palette::surface); }
    QColor raised() const { return QColor::fromRgba(palette::raised); }
    QColor hairline() const { return QColor::fromRgba(palette::hairline); }
    QColor textPrimary() const { return QColor::fromRgba(palette::textPrimary); }
    QColor secondary() const { return QColor::fromRgba(palette::secondary); }
    QColor accent() const { return QColor::fromRgba(palette::accent); }
    QColor onAccent() const { return QColor::fromRgba(palette::onAccent); }
    QColor error() const { return QColor::fromRgba(palette::error); }
    QColor warning() const { return QColor::fromRgba(palette::warning); }
    // Each read builds a fresh QFont. For example, monoLabel gives JetBrains Mono at 11 px with
    // weight 500 and 1.6 px letter spacing.
    QFont ui() const { return fontFor(typography::ui); }
    QFont mono() const { return fontFor(typography::mono); }
    QFont monoLabel() const { return fontFor(typography::monoLabel); }
    QFont monoSub() const { return fontFor(typography::monoSub); }
    QFont pill() const { return fontFor(typography::pill); }
    QFont titleLarge() const { return fontFor(typography::titleLarge); }
    QFont titleMedium() const { return fontFor(typography::titleMedium); }
    QFont bodyMedium() const { return fontFor(typography::bodyMedium); }
    QFont appBarTitle() const { return fontFor(typography::appBarTitle); }

    // monoLabel is the only style whose height is exposed. It is 1.4, and the other styles leave
    // height at 0.
    double monoLabelLineHeight() const { return typography::monoLabel.height; }
    // Always names the filled face, even if that face failed to load; only iconOutlined has a
    // fallback.
    QString iconFilled() const { return QStringLiteral("Material Icons"); }
    QString iconOutlined() const;

    // Full Unicode upper-casing, as section labels show their text.
    Q_INVOKABLE QString upper(const QString &text) const { return text.toUpper(); }
    // The threshold is inclusive: a window 720 wide gets the rail, and one 719 wide does not.
    Q_INVOKABLE bool useRail(double width) const { return width >= theme::railMinWidth; }
    // A colour from a stored 32-bit ARGB value (QML numbers lose nothing up to 2^53).
    Q_INVOKABLE QColor argb(double value) const { return QColor::fromRgba(QRgb(qint64(value))); }
};

} // namespace tessivar::theme
