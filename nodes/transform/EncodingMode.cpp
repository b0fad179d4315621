/*
 * Checks stored raw values before they become an EncodingMode and supplies the menu titles.
 */
#include "nodes/transform/EncodingMode.h"

namespace ulvo {

std::optional<EncodingMode> encodingModeFromRawValue(qint64 raw)
{
    // The upper limit must follow the enum: 2 is URLEncoded, and 3 gives nullopt.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return EncodingMode(raw);
}

QString encodingModeTitle(EncodingMode mode)
{
    switch (mode) {
    case EncodingMode::Base64:
        return QStringLiteral("Base64");
    case EncodingMode::Hex:
        return QStringLiteral("Hexadecimal");
    case EncodingMode::URLEncoded:
        return QStringLiteral("URL Encoded");
    }
    return {};
}

} // namespace ulvo
