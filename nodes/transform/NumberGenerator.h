#pragma once

#include "base/JsonText.h"
#include "nodes/transform/Generator.h"

namespace ulvo {

// A random integer within [min, max], both stored as 64-bit integers.
struct NumberGenerator
{
    static constexpr GeneratorType type = GeneratorType::Number;

    qint64 min = 0;
    qint64 max = 10;

    // The decimal text of randomNumberInRange(min, max).
    Document generate() const;
};

// A uniform draw from [min, max] from the secure random source; 0 when max is
// below min (kept as stored projects expect it). Throws GeneratorError when the
// random source fails.
qint64 randomNumberInRange(qint64 min, qint64 max);

// {"min": n, "max": n}; both required.
void to_json(OrderedJson &json, const NumberGenerator &generator);
void from_json(const OrderedJson &json, NumberGenerator &generator);

} // namespace ulvo
