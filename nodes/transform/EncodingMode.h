#pragma once

#include <QString>

#include <optional>

namespace ulvo {

// The text form of encoded bytes, chosen in the Encoder and Hash nodes; stored as its raw value.
enum class EncodingMode { Base64 = 0, Hex = 1, URLEncoded = 2 };

std::optional<EncodingMode> encodingModeFromRawValue(qint64 raw);
// "Base64", "Hexadecimal", "URL Encoded".
QString encodingModeTitle(EncodingMode mode);

} // namespace ulvo
