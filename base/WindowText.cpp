/*
 * Cuts overlong text to 1023 units plus the ellipsis, or 1022 when the last one opens a surrogate
 * pair.
 */
#include "base/WindowText.h"

namespace ulvo {

QString boundedWindowText(const QString &text)
{
    if (text.size() <= kWindowTextLimit)
        return text;
    static const QString ellipsis = QStringLiteral("…");
    qsizetype kept = kWindowTextLimit - ellipsis.size();
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.first(kept) + ellipsis;
}

} // namespace ulvo
