#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/transform/EncodingMode.h"
#include "records/OptionHolder.h"

#include <memory>
#include <optional>

namespace ulvo {

// The Hash node's algorithms, stored as their raw value: digests first, HMACs from 6 on.
// "SHA385" is SHA-384 (the stored names are kept).
enum class HashAglorithm {
    MD5,
    SHA1,
    SHA224,
    SHA256,
    SHA385,
    SHA512,
    HMACMD5,
    HMACSHA1,
    HMACSHA256,
    HMACSHA385,
    HMACSHA512,
};

std::optional<HashAglorithm> hashAlgorithmFromRawValue(qint64 raw);
// The case name as written above: what the panel lists.
QString hashAlgorithmTitle(HashAglorithm algorithm);
inline bool isHmac(HashAglorithm algorithm)
{
    return int(algorithm) > 5;
}

// The Hash node's settings. The HMAC key is kept in `options` under secretKeyOption with the
// secure flag, so the project file seals it like every other secret; copies share that holder,
// which guards itself.
struct HashPropertyWrapper
{
    static const QString secretKeyOption;

    HashPropertyWrapper();

    QString secretKey() const;
    void setSecretKey(const QString &key);

    HashAglorithm algorithm = HashAglorithm::MD5;
    EncodingMode encodingMode = EncodingMode::Base64;
    bool uppercase = false;
    std::shared_ptr<OptionHolder> options;
};

// {"algorithm": n, "secretKey": "", "encodingMode": n, "uppercase": b, "options": <holder>}.
// "secretKey" is written empty; a key stored there in plain text by an earlier version is read
// when "options" holds none. All of algorithm, encodingMode and uppercase are required.
void to_json(OrderedJson &json, const HashPropertyWrapper &record);
void from_json(const OrderedJson &json, HashPropertyWrapper &record);

class HashProperty : public Property<HashPropertyWrapper>
{
public:
    static const QString key;
    HashProperty();
    // The key is sealed on its own unless the whole file is encrypted or the project keeps
    // secure values in plain text.
    void prepareForSave(Project &project) override;
};

// The digest of `text`'s UTF-8 bytes as hexadecimal (upper case when asked) or as Base64 of
// that hexadecimal text. None for an HMAC algorithm.
std::optional<QString> hashDigestText(const QString &text, HashAglorithm algorithm,
                                      EncodingMode encodingMode, bool uppercase);
// The HMAC of `text` under `secretKey` (both as UTF-8) as hexadecimal or as Base64 of the MAC
// bytes. None for a digest algorithm, for URL encoding or when the crypto library fails.
std::optional<QString> hashHmacText(const QString &text, HashAglorithm algorithm,
                                    const QString &secretKey, EncodingMode encodingMode,
                                    bool uppercase);

// Hashes the text of the first document at its input and posts the digest or HMAC as text.
class HashNode : public Node
{
public:
    explicit HashNode(Token token);
    NodeType nodeType() const override { return NodeType::Hash; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<HashProperty> hashProperty() const;
};

} // namespace ulvo
