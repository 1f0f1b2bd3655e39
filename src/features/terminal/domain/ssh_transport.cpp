#include "ssh_transport.h"

#include <QRegularExpression>

namespace tessivar::terminal {

// Keys arrive pasted on one line, with CRLF, with spaces around: keep the first block, repeat
// its BEGIN label in the END line and rewrap the body at 64 characters.
QString normalizePem(const QString &text) {
    const QString trimmed = text.trimmed();
    static const QRegularExpression block(
        QStringLiteral("-----BEGIN ([A-Z0-9 ]+?)-----([\\s\\S]*?)-----END [A-Z0-9 ]+?-----"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QRegularExpressionMatch m = block.match(trimmed);
    if (!m.hasMatch())
        return trimmed;
    const QString label = m.captured(1).trimmed();
    const QString body = m.captured(2).remove(whiteSpace);
    QStringList lines;
    for (qsizetype at = 0; at < body.size(); at += 64)
        lines.append(body.mid(at, 64));
    return QStringLiteral("-----BEGIN %1-----\n%2\n-----END %1-----\n")
        .arg(label, lines.join(QLatin1Char('\n')));
}

} // namespace tessivar::terminal
