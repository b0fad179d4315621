#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace ulvo {

// A UUID whose text is lower-case hexadecimal, for the places that show or store UUIDs in that
// form; it encodes and decodes itself as that text.
struct LUUID
{
    std::array<std::uint8_t, 16> uuid{};

    // A new random (version 4) UUID.
    static LUUID random();
    // Parses the 36-character form (hex digits of either case, hyphens after digits 8, 12, 16
    // and 20); nothing for any other text.
    static std::optional<LUUID> fromString(const QString &uuidString);

    QString uuidString() const;

    OrderedJson toJson() const { return toStdString(uuidString()); }
    static CodingResult<LUUID> fromJson(const OrderedJson &json,
                                        const QStringList &codingPath = {});

    bool operator==(const LUUID &) const = default;
};

size_t qHash(const LUUID &value, size_t seed = 0);

} // namespace ulvo
