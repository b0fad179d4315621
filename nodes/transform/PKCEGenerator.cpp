/*
 * Creates a PKCE verifier and its challenge, then writes the pair as key-value text or JSON. Each
 * call to generate() draws a new verifier and derives the challenge from that same string, so the
 * two belong together. Verifier and digest go through one Base64url helper, and a failed draw or
 * hash becomes a GeneratorError.
 */
#include "nodes/transform/PKCEGenerator.h"

#include "platform/crypto/Hash.h"
#include "platform/crypto/Random.h"

namespace ulvo {

namespace {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

int readChoice(const OrderedJson &json, const char *name)
{
    const auto &value = json.at(name);
    // The type is tested first, so the range checks only ever read an integer; both enums using
    // this have just the values 0 and 1.
    if (!value.is_number_integer() || value.get<qint64>() < 0 || value.get<qint64>() > 1)
        throw std::domain_error("a PKCE choice must be 0 or 1");
    return value.get<int>();
}

} // namespace

QString PKCEGenerator::codeVerifier()
{
    const CryptoResult bytes = randomBytes(32);
    if (!bytes.ok())
        throw GeneratorError(QStringLiteral("The secure random source failed"));
    return base64Url(bytes.bytes);
}

QString PKCEGenerator::codeChallenge(const QString &verifier)
{
    // Hashes the verifier's characters, not the 32 random bytes behind them. Latin-1 loses
    // nothing, because Base64url text is ASCII.
    const CryptoResult digest = hash(HashAlgorithm::Sha256, verifier.toLatin1());
    if (!digest.ok())
        throw GeneratorError(QStringLiteral("SHA-256 is not available"));
    return base64Url(digest.bytes);
}

Document PKCEGenerator::generate() const
{
    const QString verifier = codeVerifier();
    // With the Plain method the challenge is the verifier itself.
    const QString challenge = codeChallengeMethod == PKCEGeneratorCodeChallengeMethod::SHA256
                                  ? codeChallenge(verifier)
                                  : verifier;
    // The values need no percent-encoding: unpadded Base64url has only letters, digits, "-" and
    // "_", so neither "&" nor "=" can occur in them.
    if (outputFormat == PKCEGeneratorOutputFormat::KeyValue)
        return generatedDocument(QStringLiteral("verifier=") + verifier +
                                 QStringLiteral("&challenge=") + challenge);
    OrderedJson json = OrderedJson::object();
    json["verifier"] = verifier.toStdString();
    json["challenge"] = challenge.toStdString();
    return generatedDocument(QString::fromUtf8(prettyJson(json)), DocumentLang::JSON);
}

void to_json(OrderedJson &json, const PKCEGenerator &generator)
{
    json = OrderedJson::object();
    json["outputFormat"] = int(generator.outputFormat);
    json["codeChallengeMethod"] = int(generator.codeChallengeMethod);
}

void from_json(const OrderedJson &json, PKCEGenerator &generator)
{
    generator.outputFormat = PKCEGeneratorOutputFormat(readChoice(json, "outputFormat"));
    generator.codeChallengeMethod =
        PKCEGeneratorCodeChallengeMethod(readChoice(json, "codeChallengeMethod"));
}

} // namespace ulvo
