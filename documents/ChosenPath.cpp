#include "documents/ChosenPath.h"

#include "base/JsonText.h"
#include "graph/Project.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Random.h"
#include "platform/keychain/Keychain.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <mutex>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(lcChosenPath, "ulvo.documents.chosenpath")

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

enum class KeyRead { loadWhenNeeded, onlyWhenLoaded };

// The key of this session, read from the keychain (or made) on first use; with onlyWhenLoaded,
// nothing until something else has needed it.
std::optional<QByteArray> sessionKey(KeyRead read = KeyRead::loadWhenNeeded)
{
    static std::mutex mutex;
    static std::optional<QByteArray> key;
    std::lock_guard lock(mutex);
    if (!key && read == KeyRead::loadWhenNeeded)
        key = readOrCreateKey();
    return key;
}

QByteArray purposeName(ChosenPath::Purpose purpose)
{
    switch (purpose) {
    case ChosenPath::Purpose::Read:
        return QByteArrayLiteral("read");
    case ChosenPath::Purpose::Write:
        return QByteArrayLiteral("write");
    case ChosenPath::Purpose::ClientCertificate:
        return QByteArrayLiteral("client-certificate");
    }
    return {};
}

// A document saved at `location` (with the version of the file, when it has one), or the
// untitled project `transientId`: the two never read alike. Neither a path nor a version holds
// a NUL, so the one between them keeps every pair apart.
QByteArray placeOfFile(const QUrl &location)
{
    QByteArray place = QByteArrayLiteral("file:") + location.toLocalFile().toUtf8();
    if (const QString version = ChosenPath::fileVersion(location); !version.isEmpty())
        place += '\0' + version.toUtf8();
    return place;
}

QByteArray placeOfUntitled(const QString &transientId)
{
    return QByteArrayLiteral("untitled:") + transientId.toUtf8();
}

// Where the project's document is now.
QByteArray currentPlace(const Project &project)
{
    const QUrl location = project.filename();
    return location.isEmpty() ? placeOfUntitled(project.transientId()) : placeOfFile(location);
}

// Every place the project's document had, the current one first: in this session, and the
// untitled projects it was brought back from.
QList<QByteArray> placesOf(const Project &project)
{
    QList<QByteArray> places{currentPlace(project)};
    if (!project.filename().isEmpty())
        places.append(placeOfUntitled(project.transientId()));
    for (const QString &former : project.formerTransientIds())
        places.append(placeOfUntitled(former));
    for (const QUrl &former : project.formerFilenames())
        places.append(placeOfFile(former));
    return places;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // In constant time: a seal is what keeps a made-up record out.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// What a voucher seals: the untitled project and the digest of its state, under a label of its
// own, so no voucher reads as a choice's seal (those begin with a purpose's name).
std::optional<QByteArray> voucherMac(const QByteArray &key, const QString &transientId,
                                     const QByteArray &bytes)
{
    const CryptoResult digest = hash(HashAlgorithm::Sha256, bytes);
    if (!digest)
        return std::nullopt;
    const CryptoResult result = hmac(HashAlgorithm::Sha256, key,
                                     QByteArrayLiteral("recovered-untitled") + '\0' +
                                         transientId.toUtf8() + '\0' + digest.bytes);
    if (!result)
        return std::nullopt;
    return result.bytes;
}

std::optional<QByteArray> mac(const QString &path, ChosenPath::Purpose purpose,
                              const QByteArray &place)
{
    const auto key = sessionKey();
    if (!key)
        return std::nullopt;
    // NUL-separated: neither the purpose nor a place holds one, so no two inputs read alike.
    const QByteArray message = purposeName(purpose) + '\0' + place + '\0' + path.toUtf8();
    CryptoResult result = hmac(HashAlgorithm::Sha256, *key, message);
    if (!result)
        return std::nullopt;
    return result.bytes;
}

std::optional<QByteArray> sealFor(const QString &absolute, ChosenPath::Purpose purpose,
                                  const QByteArray &place)
{
    const auto seal = mac(absolute, purpose, place);
    if (!seal)
        return std::nullopt;
    OrderedJson record = OrderedJson::object();
    record["path"] = toStdString(absolute);
    record["mac"] = seal->toBase64().toStdString();
    return compactJson(record);
}

struct Opened
{
    QString path;
    // Verified for where the document is now, not only for an earlier place.
    bool current = false;
};

std::optional<Opened> openFor(const QByteArray &record, ChosenPath::Purpose purpose,
                              const Project &project)
{
    const auto json = parseJson(record);
    if (!json || !json->is_object() || !json->contains("path") || !json->contains("mac") ||
        !(*json)["path"].is_string() || !(*json)["mac"].is_string())
        return std::nullopt;
    const QString path = toQString((*json)["path"].get<std::string>());
    const QByteArray stored =
        QByteArray::fromBase64(QByteArray::fromStdString((*json)["mac"].get<std::string>()));
    const QList<QByteArray> places = placesOf(project);
    for (qsizetype i = 0; i < places.size(); ++i) {
        const auto expected = mac(path, purpose, places.at(i));
        if (expected && sameBytes(*expected, stored))
            return Opened{path, i == 0};
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ChosenPath::seal(const QString &path, Purpose purpose,
                                           const Project &project)
{
    return sealFor(QDir::cleanPath(QDir::current().absoluteFilePath(path)), purpose,
                   currentPlace(project));
}

std::optional<QString> ChosenPath::open(const QByteArray &record, Purpose purpose,
                                        const Project &project)
{
    const auto opened = openFor(record, purpose, project);
    if (!opened)
        return std::nullopt;
    return opened->path;
}

std::optional<QByteArray> ChosenPath::rebind(const QByteArray &record, Purpose purpose,
                                             const Project &project)
{
    const auto opened = openFor(record, purpose, project);
    if (!opened || opened->current)
        return std::nullopt;
    return sealFor(opened->path, purpose, currentPlace(project));
}

QUrl ChosenPath::documentLocation(const QString &path, const QString &version)
{
    const QFileInfo file(QDir::current().absoluteFilePath(path));
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    QUrl location =
        QUrl::fromLocalFile(QDir(folder.isEmpty() ? QDir::cleanPath(file.absolutePath()) : folder)
                                .filePath(file.fileName()));
    if (!version.isEmpty())
        location.setFragment(version);
    return location;
}

QString ChosenPath::fileVersion(const QUrl &location)
{
    return location.fragment();
}

std::optional<QByteArray> ChosenPath::vouchForUntitled(const Project &project,
                                                       const QByteArray &bytes)
{
    // Every choice is sealed with the key, so while nothing needed it no choice was made, and
    // the keychain is left alone.
    const auto key = sessionKey(KeyRead::onlyWhenLoaded);
    if (!key || !project.filename().isEmpty())
        return std::nullopt;
    const auto seal = voucherMac(*key, project.transientId(), bytes);
    if (!seal)
        return std::nullopt;
    OrderedJson voucher = OrderedJson::object();
    voucher["transientId"] = toStdString(project.transientId());
    voucher["mac"] = seal->toBase64().toStdString();
    return compactJson(voucher);
}

bool ChosenPath::adoptVouchedUntitled(Project &project, const QByteArray &bytes,
                                      const QByteArray &voucher)
{
    const auto json = parseJson(voucher);
    if (!json || !json->is_object() || !json->contains("transientId") || !json->contains("mac") ||
        !(*json)["transientId"].is_string() || !(*json)["mac"].is_string())
        return false;
    const QString transientId = toQString((*json)["transientId"].get<std::string>());
    if (QUuid::fromString(transientId).isNull())
        return false;
    const QByteArray stored =
        QByteArray::fromBase64(QByteArray::fromStdString((*json)["mac"].get<std::string>()));
    const auto key = sessionKey();
    if (!key)
        return false;
    const auto expected = voucherMac(*key, transientId, bytes);
    if (!expected || !sameBytes(*expected, stored))
        return false;
    project.addFormerTransientId(transientId);
    return true;
}

} // namespace ulvo
