#pragma once

#include "base/JsonText.h"
#include "nodes/transform/Generator.h"

namespace ulvo {

// How a nonce's characters are written out; stored as its raw value.
enum class NonceEncoding { Default = 0, Base64 = 1, Hex = 2 };

// `length` random characters from "0-9A-Za-z", written plain, as Base64 or as
// lower-case hexadecimal of their ASCII bytes.
struct NonceGenerator
{
    static constexpr GeneratorType type = GeneratorType::Nonce;
    // The most characters the panel lets a user ask for; a stored length beyond
    // it (or below 0) can only come from an edited file and is refused when the
    // node runs.
    static constexpr qint64 maxLength = 99999;

    qint64 length = 32;
    NonceEncoding encoding = NonceEncoding::Default;

    Document generate() const;
};

// A random UUID in its 36-character lower-case form. Its two fields are stored
// and restored but change nothing.
struct UUIDGenerator
{
    static constexpr GeneratorType type = GeneratorType::UUID;

    qint64 length = 32;
    NonceEncoding encoding = NonceEncoding::Default;

    Document generate() const;
};

// {"length": n, "encoding": 0-2} for both; both required.
void to_json(OrderedJson &json, const NonceGenerator &generator);
void from_json(const OrderedJson &json, NonceGenerator &generator);
void to_json(OrderedJson &json, const UUIDGenerator &generator);
void from_json(const OrderedJson &json, UUIDGenerator &generator);

} // namespace ulvo
