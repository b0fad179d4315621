/*
 * Handles header text one character at a time: isSafeHeaderValue refuses line breaks and NUL,
 * while quotedString only escapes, turning a"b into "a\"b" and letting line breaks through.
 */
#include "nodes/request/HeaderValue.h"

namespace ulvo {

bool isSafeHeaderValue(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return false;
    }
    return true;
}

QString quotedString(const QString &value)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace ulvo
