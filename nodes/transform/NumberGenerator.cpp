/*
 * Draws a random integer between two inclusive bounds and writes it as decimal text. The
 * arithmetic is done in unsigned 64 bits, so that any pair of signed bounds works, up to the full
 * 64-bit range.
 */
#include "nodes/transform/NumberGenerator.h"

#include "platform/crypto/Random.h"

#include <cstring>
#include <limits>

namespace ulvo {

qint64 randomNumberInRange(qint64 min, qint64 max)
{
    if (max < min)
        return 0;
    // Signed subtraction could overflow; unsigned gives the true distance, 15 for -5 to 10.
    const quint64 span = quint64(max) - quint64(min);
    // Here span + 1 would wrap to 0, and every 64-bit pattern is a valid result, so eight random
    // bytes are the number.
    if (span == std::numeric_limits<quint64>::max()) {
        const CryptoResult bits = randomBytes(sizeof(qint64));
        if (!bits.ok())
            throw GeneratorError(QStringLiteral("The secure random source failed"));
        qint64 value = 0;
        std::memcpy(&value, bits.bytes.constData(), sizeof value);
        return value;
    }
    const auto offset = randomBelow64(span + 1);
    if (!offset)
        throw GeneratorError(QStringLiteral("The secure random source failed"));
    // Wraps back into the signed range: min -5 with offset 7 gives 2.
    return qint64(quint64(min) + *offset);
}

Document NumberGenerator::generate() const
{
    return generatedDocument(QString::number(randomNumberInRange(min, max)));
}

void to_json(OrderedJson &json, const NumberGenerator &generator)
{
    json = OrderedJson::object();
    json["min"] = generator.min;
    json["max"] = generator.max;
}

void from_json(const OrderedJson &json, NumberGenerator &generator)
{
    const auto &min = json.at("min");
    const auto &max = json.at("max");
    // An unsigned value above INT64_MAX would turn negative when read as qint64, so it is refused.
    if (!min.is_number_integer() || !max.is_number_integer() ||
        (min.is_number_unsigned() && min.get<quint64>() > quint64(INT64_MAX)) ||
        (max.is_number_unsigned() && max.get<quint64>() > quint64(INT64_MAX)))
        throw std::domain_error("the bounds must be 64-bit integers");
    generator.min = min.get<qint64>();
    generator.max = max.get<qint64>();
}

} // namespace ulvo
