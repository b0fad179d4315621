#include "documents/DocumentSecrets.h"

#include "documents/RandomSecret.h"
#include "documents/UlvoProjectContainer.h"

#include <QFuture>
#include <QHash>
#include <QLoggingCategory>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>

#include <memory>
#include <mutex>

namespace ulvo {
namespace {

Q_LOGGING_CATEGORY(lcDocumentSecrets, "ulvo.documents.secrets")

// These attribute values find existing secrets (and every document sealed with them): they must
// never change. The default secret once shared the project schema, under the account of the id
// "default"; it has its own schema now, and legacyDefaultMatch() finds it where it was.
const QString kSecretSchemaAttribute = QStringLiteral("xdg:schema");
const QString kProjectSchema = QStringLiteral("app.ulvo.DocumentSecret");
const QString kDefaultSchema = QStringLiteral("app.ulvo.DefaultSecret");
const QString kServiceAttribute = QStringLiteral("service");
const QString kService = QStringLiteral("app.ulvo.document-secrets");
const QString kAccountAttribute = QStringLiteral("account");
const QString kSecretCommentAttribute = QStringLiteral("comment");

KeychainAttributes attributes(const QString &schema, const QString &id)
{
    return {{kSecretSchemaAttribute, schema},
            {kServiceAttribute, kService},
            {kAccountAttribute, documentsecrets::itemKey(id)}};
}

// The id in the default secret's account and label.
QString defaultId()
{
    return QStringLiteral("default");
}

// The secrets this session read from the keychain or wrote to it, by item. Every secure value of
// a save needs the default secret, and a slow or silent Secret Service would otherwise be waited
// for once per value. What was kept belongs to the keychain installed when it was read.
class KeptSecrets
{
public:
    std::optional<QString> find(const KeychainAttributes &match)
    {
        std::lock_guard lock(m_mutex);
        follow(Keychain::installation());
        const auto found = m_secrets.constFind(key(match));
        if (found == m_secrets.cend())
            return std::nullopt;
        return *found;
    }

    // `installation` is Keychain::installation() from before the keychain was asked: a secret
    // of a keychain replaced meanwhile is not kept.
    void keep(const KeychainAttributes &match, const QString &secret, quint64 installation)
    {
        std::lock_guard lock(m_mutex);
        follow(Keychain::installation());
        if (installation == m_installation)
            m_secrets.insert(key(match), secret);
    }

    void forget(const KeychainAttributes &match)
    {
        std::lock_guard lock(m_mutex);
        m_secrets.remove(key(match));
    }

private:
    // Attributes never hold a NUL, so it separates the two parts unambiguously.
    static QString key(const KeychainAttributes &match)
    {
        return match.value(kSecretSchemaAttribute) + QChar::Null + match.value(kAccountAttribute);
    }

    void follow(quint64 installation)
    {
        if (installation == m_installation)
            return;
        m_secrets.clear();
        m_installation = installation;
    }

    std::mutex m_mutex;
    quint64 m_installation = 0;
    QHash<QString, QString> m_secrets;
};

KeptSecrets &keptSecrets()
{
    static KeptSecrets kept;
    return kept;
}

DocumentSecretResult failure(const KeychainStatus &status)
{
    return {std::nullopt, status.error, status.message};
}

DocumentSecretResult notAProjectId()
{
    return {std::nullopt, KeychainError::InvalidArgument,
            QStringLiteral("A project secret needs the project's id, which is a UUID.")};
}

// Asks the keychain, passing over what was kept; a secret read is kept.
DocumentSecretResult fetch(const KeychainAttributes &match)
{
    const quint64 installation = Keychain::installation();
    KeychainResult<KeychainItem> found = Keychain::shared()->find(match);
    if (!found)
        return {std::nullopt, found.error, found.message};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString secret = decoder(found.value.secret);
    found.value.wipeSecret();
    if (decoder.hasError())
        return {std::nullopt, KeychainError::Failed,
                QStringLiteral("The stored secret of %1 is not valid UTF-8.")
                    .arg(match.value(kAccountAttribute))};
    keptSecrets().keep(match, secret, installation);
    return {std::move(secret), KeychainError::None, {}};
}

DocumentSecretResult read(const KeychainAttributes &match)
{
    if (std::optional<QString> kept = keptSecrets().find(match))
        return {std::move(kept), KeychainError::None, {}};
    return fetch(match);
}

enum class Write { add, replace };

// Writes the item of `secret`; the UTF-8 copy made for the keychain is wiped once written.
KeychainStatus write(Write how, const KeychainAttributes &match, const QString &id,
                     const QString &secret, const QString &comment)
{
    KeychainItem item;
    item.label = documentsecrets::itemKey(id);
    item.attributes = match;
    item.attributes.insert(kSecretCommentAttribute, comment);
    item.secret = secret.toUtf8();
    const std::shared_ptr<Keychain> keychain = Keychain::shared();
    KeychainStatus status =
        how == Write::add ? keychain->add(item, match) : keychain->replace(item, match);
    item.wipeSecret();
    return status;
}

// The default secret was found where it used to be kept: store it under its own schema, then
// drop the old item. Whatever fails, the secret read is the right one and is returned.
DocumentSecretResult moveLegacyDefault(DocumentSecretResult legacy)
{
    const KeychainStatus added = write(Write::add, documentsecrets::defaultMatch(), defaultId(),
                                       *legacy.secret, documentsecrets::defaultSecretComment());
    if (added.error == KeychainError::AlreadyExists)
        return read(documentsecrets::defaultMatch());
    if (!added) {
        qCWarning(lcDocumentSecrets).noquote()
            << "The default secret could not be moved to its own item:" << added.message;
        return legacy;
    }
    if (KeychainStatus removed = Keychain::shared()->remove(documentsecrets::legacyDefaultMatch());
        !removed)
        qCWarning(lcDocumentSecrets).noquote()
            << "The default secret's old item could not be removed:" << removed.message;
    return legacy;
}

DocumentSecretResult obtainDefault(bool create)
{
    // Two threads finding no default secret at once must not both create one: the second item
    // would hold another secret, and values sealed with either could end up unreadable.
    static std::mutex creation;
    std::lock_guard lock(creation);

    DocumentSecretResult current = read(documentsecrets::defaultMatch());
    if (!current.notFound()) {
        if (!current)
            qCWarning(lcDocumentSecrets).noquote()
                << "The default secret could not be read; not creating a new one:"
                << current.message;
        return current;
    }
    DocumentSecretResult legacy = read(documentsecrets::legacyDefaultMatch());
    if (legacy)
        return moveLegacyDefault(std::move(legacy));
    if (!legacy.notFound()) {
        qCWarning(lcDocumentSecrets).noquote()
            << "The default secret could not be read; not creating a new one:" << legacy.message;
        return legacy;
    }
    if (!create)
        return current;

    const quint64 installation = Keychain::installation();
    std::optional<QString> secret = randomSecretString(documentsecrets::kSecretLength);
    if (!secret)
        return {std::nullopt, KeychainError::Failed,
                QStringLiteral("The system's random generator failed.")};
    const KeychainStatus added = write(Write::add, documentsecrets::defaultMatch(), defaultId(),
                                       *secret, documentsecrets::defaultSecretComment());
    if (!added && added.error != KeychainError::AlreadyExists)
        return failure(added);
    // Another instance starting at the same moment may have written one too: read back, which
    // gives every instance the one written first.
    DocumentSecretResult stored = fetch(documentsecrets::defaultMatch());
    if (!stored && added) {
        keptSecrets().keep(documentsecrets::defaultMatch(), *secret, installation);
        return {std::move(secret), KeychainError::None, {}};
    }
    return stored;
}

} // namespace

namespace documentsecrets {

QString itemKey(const QString &id)
{
    return QStringLiteral("ulvo-document-key-") + id;
}

KeychainAttributes projectMatch(const QString &projectId)
{
    return attributes(kProjectSchema, projectId);
}

KeychainAttributes defaultMatch()
{
    return attributes(kDefaultSchema, defaultId());
}

KeychainAttributes legacyDefaultMatch()
{
    return attributes(kProjectSchema, defaultId());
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

DocumentSecretResult documentSecret(const QString &projectId)
{
    if (!isProjectId(projectId))
        return notAProjectId();
    return read(documentsecrets::projectMatch(projectId));
}

DocumentSecretResult createDocumentSecret(const QString &projectId, const QString &comment)
{
    if (!isProjectId(projectId))
        return notAProjectId();
    std::optional<QString> secret = randomSecretString(documentsecrets::kSecretLength);
    if (!secret)
        return {std::nullopt, KeychainError::Failed,
                QStringLiteral("The system's random generator failed.")};
    const quint64 installation = Keychain::installation();
    if (KeychainStatus status = write(Write::add, documentsecrets::projectMatch(projectId),
                                      projectId, *secret, comment);
        !status)
        return failure(status);
    keptSecrets().keep(documentsecrets::projectMatch(projectId), *secret, installation);
    return {std::move(secret), KeychainError::None, {}};
}

KeychainStatus removeDocumentSecret(const QString &projectId)
{
    if (!isProjectId(projectId)) {
        const DocumentSecretResult refused = notAProjectId();
        return {refused.error, refused.message};
    }
    KeychainStatus removed = Keychain::shared()->remove(documentsecrets::projectMatch(projectId));
    if (removed)
        keptSecrets().forget(documentsecrets::projectMatch(projectId));
    return removed;
}

DocumentSecretResult storeDocumentSecret(const QString &secret, const QString &projectId)
{
    if (!isProjectId(projectId))
        return notAProjectId();
    const quint64 installation = Keychain::installation();
    if (KeychainStatus status = write(Write::replace, documentsecrets::projectMatch(projectId),
                                      projectId, secret, documentsecrets::documentSecretComment());
        !status)
        return failure(status);
    keptSecrets().keep(documentsecrets::projectMatch(projectId), secret, installation);
    return {secret, KeychainError::None, {}};
}

DocumentSecretResult defaultSecret()
{
    return obtainDefault(true);
}

DocumentSecretResult storedDefaultSecret()
{
    return obtainDefault(false);
}

void defaultSecretInBackground(QObject *context,
                               std::function<void(const DocumentSecretResult &)> done)
{
    auto promise = std::make_shared<QPromise<DocumentSecretResult>>();
    promise->start();
    // The continuation is in place before the work can finish: Qt 6.4 runs a continuation that
    // is attached while its future finishes on another thread twice, the second time on a
    // moved-from promise, which crashes.
    promise->future().then(
        context, [done = std::move(done)](const DocumentSecretResult &secret) { done(secret); });
    QThreadPool::globalInstance()->start([promise] {
        promise->addResult(defaultSecret());
        promise->finish();
    });
}

} // namespace ulvo
