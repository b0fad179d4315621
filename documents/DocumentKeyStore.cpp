/*
 * Keeps RSA private keys as keychain items and converts them to and from key files and PEM text.
 * Creation and both imports end in store(), which derives the hash, builds the attributes and adds
 * the item, so duplicates are judged in one place. Listing works from attributes alone, while
 * export finds one item by its hash and reads the secret. The functions hold no state between
 * calls: what one call stores, the next finds through the match built by keyMatch().
 */
#include "documents/DocumentKeyStore.h"

#include "platform/crypto/Hash.h"
#include "platform/crypto/RsaPrivateKey.h"
#include "platform/crypto/Wipe.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ulvo {
namespace {

// These attribute names and the schema find the keys stored by earlier sessions: they must never
// change. The tag marks our keys beside the schema: a keyring read from disk while locked can be
// searched by every attribute but the schema (see SecretServiceKeychain), and the tag keeps that
// search to our keys instead of every item of the user's keyring.
const QString kSchemaAttribute = QStringLiteral("xdg:schema");
const QString kSchema = QStringLiteral("app.ulvo.DocumentKey");
const QString kTagAttribute = QStringLiteral("application-tag");
const QString kTag = QStringLiteral("app.ulvo.document-keys");
const QString kLabelAttribute = QStringLiteral("label");
// Base64 text, since attributes are strings; keyMatch() writes it and listDocumentKeys() decodes
// it, so both must use the same alphabet.
const QString kHashAttribute = QStringLiteral("hash");
const QString kCreatedAttribute = QStringLiteral("created");
const QString kCommentAttribute = QStringLiteral("comment");

// Stands for a missing comment in a key file record: makeExportableKey() puts it in and
// importExportableKey() takes it out, so a key exported without a comment comes back without one.
const QString kNoComment = QStringLiteral("-");

// One answer for the ways an export finds no usable key: an empty hash, no such item, a secret
// that does not parse, or no label.
QString requirementsMessage()
{
    return QStringLiteral("One or more requirements could not be satisfied");
}

QString notCreatedMessage()
{
    return QStringLiteral("The key could not be created");
}

// A keychain failure in the words the panes show.
QString keychainMessage(KeychainError error, const QString &detail)
{
    switch (error) {
    case KeychainError::Locked:
        return QStringLiteral("The keyring that holds your document keys is locked. Unlock it, "
                              "then try again.");
    case KeychainError::NoService:
        return QStringLiteral("No keychain (Secret Service) answers in this session, so "
                              "document keys can be neither read nor stored.");
    // Only this branch shows the keychain's own detail, which is why listDocumentKeys() can pass
    // an empty one for a locked item.
    default:
        return QStringLiteral("The keychain failed: ") + detail;
    }
}

QString pemMessage(RsaKeyError error)
{
    switch (error) {
    case RsaKeyError::NoKeyData:
        return QStringLiteral("The key holds nothing but its BEGIN and END lines.");
    case RsaKeyError::NotBase64:
        return QStringLiteral("The key's text between its BEGIN and END lines is not valid "
                              "Base64.");
    case RsaKeyError::Encrypted:
        return QStringLiteral("The key is protected by a passphrase. Import it without its "
                              "passphrase.");
    case RsaKeyError::NotRsa:
        return QStringLiteral("The key is not an RSA private key.");
    case RsaKeyError::NotAKey:
    case RsaKeyError::BackendFailure:
    case RsaKeyError::None:
        break;
    }
    return notCreatedMessage();
}

// A missing date and a malformed one both give nullopt, so a damaged date shows as "unknown" and
// does not cost the user the key's entry in the list.
std::optional<QDateTime> parseCreated(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Starts from keyMatch(), so the stored item carries exactly the attributes that later lookups ask
// for. key.hash must be set before the call.
KeychainAttributes attributesOf(const KeyHolder &key)
{
    KeychainAttributes attributes = documentkeys::keyMatch(key.hash);
    attributes.insert(kLabelAttribute, key.label);
    if (key.createdAt)
        attributes.insert(kCreatedAttribute, key.createdAt->toUTC().toString(Qt::ISODateWithMs));
    if (key.comment)
        attributes.insert(kCommentAttribute, *key.comment);
    return attributes;
}

// Stores a private key given as PKCS#1 DER, which is wiped afterwards.
Result<KeyHolder, QString> store(QByteArray &der, KeyHolder key)
{
    WipeUnlessKept wipeDer(der);
    key.hash = documentkeys::keyHash(der);
    // An empty hash means that the DER gave no public key or the digest failed. An item stored
    // with it would be skipped by listDocumentKeys().
    if (key.hash.isEmpty())
        return notCreatedMessage();
    KeychainItem item;
    item.label = key.label;
    item.attributes = attributesOf(key);
    item.secret = rsaPrivateKeyPem(der);
    // The match holds the schema, tag and hash but no label: the same key under another label is
    // refused, while two different keys may share one label.
    const KeychainStatus added = Keychain::shared()->add(item, documentkeys::keyMatch(key.hash));
    item.wipeSecret();
    if (added.error == KeychainError::AlreadyExists)
        return QStringLiteral("Key already exists");
    if (added.error == KeychainError::Locked || added.error == KeychainError::NoService)
        return keychainMessage(added.error, added.message);
    if (!added)
        return notCreatedMessage() + QStringLiteral(": ") + added.message;
    return key;
}

} // namespace

namespace documentkeys {

KeychainAttributes allKeysMatch()
{
    return {{kSchemaAttribute, kSchema}, {kTagAttribute, kTag}};
}

KeychainAttributes keyMatch(const QByteArray &hash)
{
    KeychainAttributes match = allKeysMatch();
    // A 20-byte SHA-1 becomes 28 characters here.
    match.insert(kHashAttribute, QString::fromLatin1(hash.toBase64()));
    return match;
}

// Hashes the public half derived from the private key, so the result can stand among the
// attributes, which are stored in the clear.
QByteArray keyHash(const QByteArray &privateKeyDer)
{
    const RsaKeyResult publicKey = rsaPublicKeyDer(privateKeyDer);
    if (!publicKey)
        return {};
    CryptoResult digest = hash(HashAlgorithm::Sha1, publicKey.der);
    return digest ? digest.bytes : QByteArray();
}

// Each label is normalised once, sorted beside its key and then dropped. Comparing code points
// differs from comparing QStrings outside the basic plane: U+1F511 starts with the UTF-16 unit
// 0xD83D and would sort before U+FF5E, but as a code point it comes after.
void sortByLabel(std::vector<KeyHolder> &keys)
{
    std::vector<std::pair<QList<uint>, KeyHolder>> keyed;
    keyed.reserve(keys.size());
    // std::move is only a cast here: the label has been read into the sort key before the pair's
    // constructor takes the key over.
    for (KeyHolder &key : keys)
        keyed.emplace_back(key.label.normalized(QString::NormalizationForm_C).toUcs4(),
                           std::move(key));
    // Stable, so keys with equal labels stay in the order in which they were passed in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    keys.clear();
    for (auto &entry : keyed)
        keys.push_back(std::move(entry.second));
}

QString proposedFileName(const QString &label)
{
    QString name = label;
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    name.remove(QLatin1Char('/'));
    name.remove(QChar::Null);
    // Dots go after the slashes, because removing a slash can bring a dot to the front: "../My
    // key" becomes "../My-key", "..My-key", then "My-key".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // A label such as "..." or "/" leaves nothing, and the proposal is then "key.key".
    if (name.isEmpty())
        name = QStringLiteral("key");
    return name + QStringLiteral(".key");
}

QString createdAtText(const std::optional<QDateTime> &createdAt)
{
    if (!createdAt)
        return QStringLiteral("unknown");
    return createdAt->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

} // namespace documentkeys

Result<std::vector<KeyHolder>, QString> listDocumentKeys()
{
    auto found = Keychain::shared()->search(documentkeys::allKeysMatch(), false);
    if (!found)
        return keychainMessage(found.error, found.message);
    std::vector<KeyHolder> keys;
    for (const KeychainItem &item : found.value) {
        // A locked keyring hides its items' attributes; listing the others alone would look
        // like the locked keys were gone.
        if (item.locked)
            return keychainMessage(KeychainError::Locked, {});
        const QString label = item.attributes.value(kLabelAttribute);
        // Strict decoding gives an empty array for malformed text. The lenient default would skip
        // the bad characters and yield a hash that belongs to no stored key.
        const QByteArray hash =
            QByteArray::fromBase64(item.attributes.value(kHashAttribute).toLatin1(),
                                   QByteArray::AbortOnBase64DecodingErrors);
        // The label is tested for presence and not for content, so an item whose label is empty is
        // still listed.
        if (!item.attributes.contains(kLabelAttribute) || hash.isEmpty())
            continue;
        KeyHolder key{label, hash, parseCreated(item.attributes.value(kCreatedAttribute)),
                      std::nullopt};
        if (const auto comment = item.attributes.constFind(kCommentAttribute);
            comment != item.attributes.cend())
            key.comment = *comment;
        keys.push_back(std::move(key));
    }
    return keys;
}

Result<KeyHolder, QString> createDocumentKey(const QString &label, const QString &comment)
{
    // Checked before generation, which is the slow step.
    const QString trimmed = label.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A key needs a label.");
    RsaKeyResult generated = generateRsaPrivateKey(documentkeys::kKeyBits);
    if (!generated)
        return notCreatedMessage();
    // The hash stays empty until store() computes it from the generated key.
    KeyHolder key{trimmed, {}, QDateTime::currentDateTimeUtc(), std::nullopt};
    if (!comment.isEmpty())
        key.comment = comment;
    return store(generated.der, std::move(key));
}

Result<ExportableKey, QString> makeExportableKey(const QByteArray &hash)
{
    if (hash.isEmpty())
        return requirementsMessage();
    KeychainResult<KeychainItem> found = Keychain::shared()->find(documentkeys::keyMatch(hash));
    if (found.error == KeychainError::NotFound)
        return requirementsMessage();
    if (!found)
        return keychainMessage(found.error, found.message);
    // A reference, so that wipeSecret() below clears the buffer inside `found` and not a copy of
    // it.
    KeychainItem &item = found.value;
    RsaKeyResult der = rsaPrivateKeyFromPem(item.secret);
    item.wipeSecret();
    if (!der || !item.attributes.contains(kLabelAttribute))
        return requirementsMessage();
    ExportableKey key;
    key.label = item.attributes.value(kLabelAttribute);
    // Key file records have no way to leave the comment out, so the placeholder fills the gap.
    key.comment = item.attributes.value(kCommentAttribute, kNoComment);
    key.createdAt = parseCreated(item.attributes.value(kCreatedAttribute));
    QByteArray pem = rsaPrivateKeyPem(der.der);
    key.key = QString::fromLatin1(pem);
    // Clears the working copies; the returned record still carries the key's text, which is then
    // the caller's to look after.
    wipe(pem);
    wipe(der.der);
    return key;
}

Result<KeyHolder, QString> importExportableKey(const ExportableKey &file)
{
    QByteArray pem = file.key.toUtf8();
    RsaKeyResult der = rsaPrivateKeyFromPem(pem);
    wipe(pem);
    if (!der)
        return pemMessage(der.error);
    // A record without a date gets the time of the import.
    KeyHolder key{
        file.label, {}, file.createdAt.value_or(QDateTime::currentDateTimeUtc()), std::nullopt};
    if (file.comment != kNoComment && !file.comment.isEmpty())
        key.comment = file.comment;
    return store(der.der, std::move(key));
}

Result<KeyHolder, QString> importKeyFile(const QString &path)
{
    const QString prefix = QStringLiteral("Could not import key: ");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return prefix + file.errorString();
    if (file.size() > documentkeys::kMaxKeyFileSize)
        return prefix +
               QStringLiteral("%1 is too large to be a key file.").arg(QFileInfo(path).fileName());
    // The read has its own bound, since a file can grow after its size was asked and a pipe may
    // report 0: at most 1,048,577 bytes are taken.
    QByteArray bytes = file.read(documentkeys::kMaxKeyFileSize + 1);
    WipeUnlessKept wipeBytes(bytes);
    // A failed read returns short or empty data, so the error is asked for before the decoder can
    // mistake it for a malformed file.
    if (file.error() != QFileDevice::NoError)
        return prefix + file.errorString();
    CodingResult<ExportableKey> decoded = decodeKeyFile(bytes);
    if (!decoded)
        return prefix + decoded.error().message();
    return importExportableKey(*decoded);
}

Result<KeyHolder, QString> importPemKey(const QString &pem, const QString &label)
{
    // Trimming serves only the test; the label goes on as it was typed.
    if (label.trimmed().isEmpty())
        return QStringLiteral("A key needs a label.");
    return importExportableKey({label, kNoComment, std::nullopt, pem});
}

Result<void, QString> deleteDocumentKey(const QByteArray &hash)
{
    // Stops here so that the keychain is not asked to remove by a match whose hash attribute is
    // empty.
    if (hash.isEmpty())
        return QStringLiteral("No key is selected.");
    const KeychainStatus removed = Keychain::shared()->remove(documentkeys::keyMatch(hash));
    if (!removed)
        return keychainMessage(removed.error, removed.message);
    return {};
}

} // namespace ulvo
