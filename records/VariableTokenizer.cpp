#include "records/VariableTokenizer.h"

namespace ulvo::Ulvo {

QList<Variable> VariableTokenizer::tokens(const QString &text) const
{
    QList<Variable> found;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i + 1 < size) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), i);
        if (open < 0)
            break;
        qsizetype pathStart = open + 2;
        if (pathStart < size && text.at(pathStart).isSpace())
            ++pathStart;
        const qsizetype close = text.indexOf(QLatin1Char('}'), pathStart);
        if (close < 0)
            break;
        if (close + 1 >= size || text.at(close + 1) != QLatin1Char('}')) {
            // A lone "}" ends every path that could start before it, so no token can start
            // before it either: resume behind it.
            i = close + 1;
            continue;
        }
        qsizetype pathEnd = close;
        if (pathEnd > pathStart && text.at(pathEnd - 1).isSpace())
            --pathEnd;
        found.append(Variable{{open, close + 2 - open}, text.mid(pathStart, pathEnd - pathStart)});
        i = close + 2;
    }
    return found;
}

} // namespace ulvo::Ulvo
