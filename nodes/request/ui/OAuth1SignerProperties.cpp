#include "nodes/request/ui/OAuth1SignerProperties.h"

#include "nodes/request/ui/PrivateKeyField.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include "panels/OptionHolderButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringDecoder>

namespace ulvo {

namespace {

const QString methodKey = QStringLiteral("signer.options.oauth1.method");
const QString privateKeyKey = QStringLiteral("signer.options.oauth1.privateKey");
constexpr int rsaSha1 = 3;

const QList<OptionFlag> variable{OptionFlag::variable};
const QList<OptionFlag> secureVariable{OptionFlag::secure, OptionFlag::variable};

} // namespace

const QStringList OAuth1SignerProperties::methodNames = {
    QStringLiteral("HMAC-SHA1"), QStringLiteral("HMAC-SHA256"), QStringLiteral("PLAINTEXT"),
    QStringLiteral("RSA-SHA1")};

OAuth1SignerProperties::OAuth1SignerProperties(std::shared_ptr<OptionHolder> options,
                                               UIPropertyHelper *binder)
    : SignerController(options, binder)
{
    setObjectName(QStringLiteral("oauth1SignerProperties"));
    const qint64 stored = options->intValue(methodKey);
    const int method = stored >= 1 && stored <= 3 ? int(stored) : 0;
    m_methodPopUp = new QComboBox;
    m_methodPopUp->setObjectName(QStringLiteral("methodPopUp"));
    m_methodPopUp->addItems(methodNames);
    m_methodPopUp->setCurrentIndex(method);
    connect(m_methodPopUp, &QComboBox::activated, this,
            &OAuth1SignerProperties::applySelectedMethod);

    const QByteArray storedKey = options->value(privateKeyKey).value_or(QByteArray());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString keyText = decoder.decode(storedKey);
    if (decoder.hasError())
        keyText.clear();
    m_keyInputTextField = new PrivateKeyField(
        keyText,
        QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n\n-----END RSA PRIVATE KEY-----"));
    connect(m_keyInputTextField, &PrivateKeyField::keyDidChange, this,
            &OAuth1SignerProperties::savePrivateKey);

    const auto field = [binder](const char *key, const QString &placeholder = QString()) {
        return binder->textField(QString::fromLatin1(key), true, variable, placeholder);
    };
    const auto secret = [binder](const char *key) {
        return binder->secretField(QString::fromLatin1(key), true, secureVariable, QString());
    };
    const QString generated = QStringLiteral("Leave blank to auto-generate");

    grid()->addRow(QStringLiteral("Signature method"), m_methodPopUp);
    grid()->addRow(QStringLiteral("Consumer key"), field("signer.options.oauth1.consumerkey"));
    grid()->addRow(QStringLiteral("Consumer secret"),
                   secret("signer.options.oauth1.consumerSecret"));
    grid()->addRow(QStringLiteral("Access token"), field("signer.options.oauth1.oauthToken"));
    grid()->addRow(QStringLiteral("Token Secret"),
                   secret("signer.options.oauth1.oauthTokenSecret"));
    m_keyRow = grid()->addRow(QStringLiteral("Private key"), m_keyInputTextField);
    m_keyRow.setHidden(method != rsaSha1);
    grid()->addRow(QStringLiteral("Callback URL"), field("signer.options.oauth1.callback"));
    grid()->addRow(QStringLiteral("Verifier"), field("signer.options.oauth1.verifier"));
    grid()->addRow(QStringLiteral("Timestamp"),
                   field("signer.options.oauth1.timestamp", generated));
    grid()->addRow(QStringLiteral("Nonce"), field("signer.options.oauth1.oauth1Nonce", generated));
    grid()->addRow(QStringLiteral("Version"),
                   binder->textField(QStringLiteral("signer.options.oauth1.version"), false, {},
                                     QStringLiteral("Leave blank for default: 1.0")));
    grid()->addRow(QStringLiteral("Realm"), field("signer.options.oauth1.realm"));
    grid()->addRow(QString(),
                   binder->checkbox(QStringLiteral("signer.options.oauth1.includeEmptyParameters"),
                                    QStringLiteral("Include empty parameters in signature")));
    grid()->addRow(QString(),
                   binder->checkbox(QStringLiteral("signer.options.oauth1.includeBodyHash"),
                                    QStringLiteral("Generate body hash")));
}

void OAuth1SignerProperties::applySelectedMethod(int index)
{
    const auto holder = options();
    if (!holder || index < 0 || index >= methodNames.size())
        return;
    holder->setString(QString::number(index), methodKey);
    m_keyRow.setHidden(index != rsaSha1);
    emit edited();
}

void OAuth1SignerProperties::savePrivateKey(const QString &key)
{
    const auto holder = options();
    if (!holder)
        return;
    // A key is sealed from its first character on; a key stored earlier keeps its flags.
    if (holder->isEmptyValue(privateKeyKey)) {
        QList<OptionFlag> flags = holder->flags(privateKeyKey);
        if (!OptionFlag::has(flags, OptionFlag::secure)) {
            flags.prepend(OptionFlag::secure);
            holder->setFlags(flags, privateKeyKey);
        }
    }
    holder->setString(key, privateKeyKey);
    emit edited();
}

} // namespace ulvo
