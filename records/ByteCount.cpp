/*
 * Turns a byte count into a short label by taking the first size band that fits, with KB whole, MB
 * to one decimal and GB to two.
 */
#include "records/ByteCount.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace ulvo {

QString formatByteCount(qint64 bytes, ByteCountUnits units)
{
    const QLocale locale = QLocale::system();
    const bool bytesAllowed = units == ByteCountUnits::all;
    if (bytes <= 0)
        return bytesAllowed ? QStringLiteral("Zero bytes") : QStringLiteral("Zero KB");
    if (bytes < 1000 && bytesAllowed)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    const double value = double(bytes);
    // Without a byte unit, 400 bytes rounds to 0 and is lifted to 1; 1,499 also gives "1 KB".
    if (bytes < 1000 * 1000)
        return locale.toString(std::max(1.0, std::round(value / 1e3)), 'f', 0) +
               QStringLiteral(" KB");
    if (bytes < qint64(1000) * 1000 * 1000 || !bytesAllowed)
        return locale.toString(value / 1e6, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(value / 1e9, 'f', 2) + QStringLiteral(" GB");
}

} // namespace ulvo
