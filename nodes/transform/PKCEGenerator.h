#pragma once

#include "base/JsonText.h"
#include "nodes/transform/Generator.h"

namespace ulvo {

enum class PKCEGeneratorOutputFormat { JSON = 0, KeyValue = 1 };
enum class PKCEGeneratorCodeChallengeMethod { SHA256 = 0, Plain = 1 };

// A new OAuth PKCE code verifier with its challenge at every run (RFC 7636), as
// "verifier=...&challenge=..." text or as a JSON object.
struct PKCEGenerator
{
    static constexpr GeneratorType type = GeneratorType::PKCE;

    PKCEGeneratorOutputFormat outputFormat = PKCEGeneratorOutputFormat::KeyValue;
    PKCEGeneratorCodeChallengeMethod codeChallengeMethod = PKCEGeneratorCodeChallengeMethod::SHA256;

    Document generate() const;

    // Base64url without padding of 32 secure random bytes: 43 characters. Throws
    // GeneratorError when the random source fails.
    static QString codeVerifier();
    // Base64url without padding of the SHA-256 of the verifier's ASCII bytes.
    static QString codeChallenge(const QString &verifier);
};

// {"outputFormat": 0|1, "codeChallengeMethod": 0|1}; both required.
void to_json(OrderedJson &json, const PKCEGenerator &generator);
void from_json(const OrderedJson &json, PKCEGenerator &generator);

} // namespace ulvo
