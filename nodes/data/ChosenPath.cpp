/*
 * Turns a path into a small JSON record carrying its own HMAC, and gives the path back only when
 * the same HMAC can be computed again for the same purpose and project. Sealing and opening both
 * go through mac(), which takes its key from sessionKey(); that loads or creates the key at the
 * first call needing it. The cached key is the one changing state calls share, and a mutex guards
 * it.
 */
#include "nodes/data/ChosenPath.h"

#include "base/JsonText.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Random.h"
#include "platform/keychain/Keychain.h"

#include <QDir>
#include <QLoggingCategory>

#include <mutex>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(lcChosenPath, "ulvo.data.chosenpath")

constexpr qsizetype keyBytes = 32;

// These attributes find the key of choices already made: they must never change.
const KeychainAttributes &keyMatch()
{
    static const KeychainAttributes match = {
        {QStringLiteral("xdg:schema"), QStringLiteral("app.ulvo.ChosenPathKey")},
        {QStringLiteral("service"), QStringLiteral("app.ulvo.chosen-paths")},
        {QStringLiteral("account"), QStringLiteral("hmac-key")}};
    return match;
}

std::optional<QByteArray> readOrCreateKey()
{
    const auto keychain = Keychain::shared();
    auto found = keychain->find(keyMatch());
    if (found.ok() && found.value.secret.size() == keyBytes)
        return found.value.secret;
    // Only NotFound leads to a new stored key. Another error, or a stored secret of the wrong
    // size, falls through to a session key and leaves the keychain item as it is.
    if (found.error == KeychainError::NotFound) {
        CryptoResult key = randomBytes(keyBytes);
        if (!key)
            return std::nullopt;
        KeychainItem item;
        item.label = QStringLiteral("Ulvo: key of chosen files and folders");
        item.attributes = keyMatch();
        item.secret = key.bytes;
        const KeychainStatus added = keychain->add(item, keyMatch());
        item.wipeSecret();
        if (added)
            return key.bytes;
        // Another thread or process may have added one meanwhile: that one counts.
        found = keychain->find(keyMatch());
        if (found.ok() && found.value.secret.size() == keyBytes)
            return found.value.secret;
    }
    qCWarning(lcChosenPath) << "No keychain for the key of chosen paths; choices hold for this "
                               "session only:"
                            << found.message;
    CryptoResult sessionKey = randomBytes(keyBytes);
    if (!sessionKey)
        return std::nullopt;
    return sessionKey.bytes;
}

std::optional<QByteArray> sessionKey()
{
    static std::mutex mutex;
    static std::optional<QByteArray> key;
    std::lock_guard lock(mutex);
    // A failure is not cached: while the key is empty, each call tries again. The lock is held
    // through the keychain access, so threads arriving together at first use end up with one key.
    if (!key)
        key = readOrCreateKey();
    return key;
}

std::optional<QByteArray> mac(const QString &path, ChosenPath::Purpose purpose,
                              const QString &projectId)
{
    const auto key = sessionKey();
    if (!key)
        return std::nullopt;
    // NUL-separated: neither the purpose nor a project id holds one, so no two inputs read alike.
    const QByteArray message = (purpose == ChosenPath::Purpose::Read ? QByteArrayLiteral("read")
                                                                     : QByteArrayLiteral("write")) +
                               '\0' + projectId.toUtf8() + '\0' + path.toUtf8();
    CryptoResult result = hmac(HashAlgorithm::Sha256, *key, message);
    if (!result)
        return std::nullopt;
    return result.bytes;
}

} // namespace

std::optional<QByteArray> ChosenPath::seal(const QString &path, Purpose purpose,
                                           const QString &projectId)
{
    // The path is made absolute before the MAC is taken, because open() checks the stored text as
    // it stands. With /home/u/x as current directory, "../a/./b.txt" is sealed as
    // "/home/u/a/b.txt".
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    const auto seal = mac(absolute, purpose, projectId);
    if (!seal)
        return std::nullopt;
    OrderedJson record = OrderedJson::object();
    record["path"] = toStdString(absolute);
    record["mac"] = seal->toBase64().toStdString();
    return compactJson(record);
}

std::optional<QString> ChosenPath::open(const QByteArray &record, Purpose purpose,
                                        const QString &projectId)
{
    const auto json = parseJson(record);
    // The types are checked first because get<std::string>() throws on a value that is not a
    // string; a malformed record gives nothing instead.
    if (!json || !json->is_object() || !json->contains("path") || !json->contains("mac") ||
        !(*json)["path"].is_string() || !(*json)["mac"].is_string())
        return std::nullopt;
    const QString path = toQString((*json)["path"].get<std::string>());
    const QByteArray stored =
        QByteArray::fromBase64(QByteArray::fromStdString((*json)["mac"].get<std::string>()));
    const auto expected = mac(path, purpose, projectId);
    // Sizes must match before the loop, which indexes both arrays by the stored length; a
    // truncated or empty mac ends here.
    if (!expected || expected->size() != stored.size())
        return std::nullopt;
    // Compared in constant time: the seal is what keeps a made-up record out.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < stored.size(); ++i)
        difference |= static_cast<unsigned char>(stored.at(i) ^ expected->at(i));
    if (difference != 0)
        return std::nullopt;
    return path;
}

} // namespace ulvo
