/*
 * Converts stored numbers to generator kinds, refusing unknown ones, and names the kinds for the
 * menu.
 */
#include "nodes/transform/Generator.h"

namespace ulvo {

std::optional<GeneratorType> generatorTypeFromRawValue(qint64 raw)
{
    // The limits must follow the enum: 4 is UUID, while 5 or -1 gives nullopt.
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return GeneratorType(raw);
}

QString generatorTypeTitle(GeneratorType type)
{
    switch (type) {
    case GeneratorType::Date:
        return QStringLiteral("Date/time");
    case GeneratorType::Nonce:
        return QStringLiteral("Nonce");
    case GeneratorType::Number:
        return QStringLiteral("Random Number");
    case GeneratorType::PKCE:
        return QStringLiteral("PKCE verifier and challenge");
    case GeneratorType::UUID:
        return QStringLiteral("UUID");
    }
    return {};
}

} // namespace ulvo
