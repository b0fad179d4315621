#include "documents/DocumentSecrets.h"

#include "documents/RandomSecret.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include <mutex>

namespace ulvo {
namespace {

Q_LOGGING_CATEGORY(lcDocumentSecrets, "ulvo.documents.secrets")

// The service attribute groups our items in the user's keyring; it must never change, or
// existing secrets (and every document sealed with them) could no longer be found.
const QString kSchemaAttribute = QStringLiteral("xdg:schema");
const QString kSchema = QStringLiteral("app.ulvo.DocumentSecret");
const QString kServiceAttribute = QStringLiteral("service");
const QString kService = QStringLiteral("app.ulvo.document-secrets");
const QString kAccountAttribute = QStringLiteral("account");
const QString kCommentAttribute = QStringLiteral("comment");

KeychainItem makeItem(const QString &id, const QString &secret, const QString &comment)
{
    KeychainItem item;
    item.label = documentsecrets::itemKey(id);
    item.attributes = documentsecrets::match(id);
    item.attributes.insert(kCommentAttribute, comment);
    item.secret = secret.toUtf8();
    return item;
}

DocumentSecretResult failure(const KeychainStatus &status)
{
    return {std::nullopt, status.error, status.message};
}

} // namespace

namespace documentsecrets {

QString itemKey(const QString &id)
{
    return QStringLiteral("ulvo-document-key-") + id;
}

KeychainAttributes match(const QString &id)
{
    return {{kSchemaAttribute, kSchema},
            {kServiceAttribute, kService},
            {kAccountAttribute, itemKey(id)}};
}

QString defaultSecretComment()
{
    return QStringLiteral("The default secret Ulvo uses to encrypt your secret values");
}

QString documentSecretComment()
{
    return QStringLiteral("Ulvo document secret");
}

} // namespace documentsecrets

DocumentSecretResult documentSecret(const QString &id)
{
    KeychainResult<KeychainItem> found = Keychain::shared()->find(documentsecrets::match(id));
    if (!found)
        return {std::nullopt, found.error, found.message};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString secret = decoder(found.value.secret);
    found.value.secret.fill('\0');
    if (decoder.hasError())
        return {std::nullopt, KeychainError::Failed,
                QStringLiteral("The stored secret of %1 is not valid UTF-8.")
                    .arg(documentsecrets::itemKey(id))};
    return {std::move(secret), KeychainError::None, {}};
}

DocumentSecretResult createDocumentSecret(const QString &id, const QString &comment)
{
    std::optional<QString> secret = randomSecretString(documentsecrets::kSecretLength);
    if (!secret)
        return {std::nullopt, KeychainError::Failed,
                QStringLiteral("The system's random generator failed.")};
    if (KeychainStatus status =
            Keychain::shared()->add(makeItem(id, *secret, comment), documentsecrets::match(id));
        !status) {
        return failure(status);
    }
    return {std::move(secret), KeychainError::None, {}};
}

KeychainStatus removeDocumentSecret(const QString &id)
{
    return Keychain::shared()->remove(documentsecrets::match(id));
}

DocumentSecretResult storeDocumentSecret(const QString &secret, const QString &id)
{
    if (KeychainStatus status = Keychain::shared()->replace(
            makeItem(id, secret, documentsecrets::documentSecretComment()),
            documentsecrets::match(id));
        !status) {
        return failure(status);
    }
    return {secret, KeychainError::None, {}};
}

DocumentSecretResult defaultSecret()
{
    // Two threads finding no default secret at once must not both create one: the second item
    // would hold another secret, and values sealed with either could end up unreadable.
    static std::mutex creation;
    std::lock_guard lock(creation);

    DocumentSecretResult read = documentSecret(QString::fromLatin1(documentsecrets::kDefaultId));
    if (!read.notFound()) {
        if (!read)
            qCWarning(lcDocumentSecrets).noquote()
                << "The default secret could not be read; not creating a new one:" << read.message;
        return read;
    }
    return createDocumentSecret(QString::fromLatin1(documentsecrets::kDefaultId),
                                documentsecrets::defaultSecretComment());
}

} // namespace ulvo
