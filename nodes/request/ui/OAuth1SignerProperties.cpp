#include "nodes/request/ui/OAuth1SignerProperties.h"

#include "nodes/request/OAuth1Signer.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/ui/PrivateKeyField.h"
#include "panels/OptionHolderButton.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"
#include "records/OptionHolder.h"

#include <QComboBox>
#include <QStringDecoder>

namespace ulvo {

namespace {

constexpr int rsaSha1 = int(OAuthSignatureMethod::RSASHA1);

const QList<OptionFlag> variableFlags{OptionFlag::variable};
const QList<OptionFlag> secureVariableFlags{OptionFlag::secure, OptionFlag::variable};

// The stored key as text; bytes that are not UTF-8 show as no key.
QString storedKey(const OptionHolder *options)
{
    const QByteArray stored =
        options ? options->value(SignerOptions::oauth1PrivateKey).value_or(QByteArray())
                : QByteArray();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(stored);
    return decoder.hasError() ? QString() : text;
}

} // namespace

OAuth1SignerProperties::OAuth1SignerProperties(UIPropertyHelper *binder) : SignerController(binder)
{
    setObjectName(QStringLiteral("oauth1SignerProperties"));
    using namespace SignerOptions;
    m_methodPopUp = binder->choice(oauth1Method, QStringLiteral("methodPopUp"), oauth1Methods);
    connect(m_methodPopUp, &QComboBox::activated, this,
            [this](int index) { m_keyRow.setHidden(index != rsaSha1); });

    m_keyInputTextField = new PrivateKeyField(
        storedKey(binder->holder().get()),
        QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\n\n-----END RSA PRIVATE KEY-----"));
    binder->bindSecret(oauth1PrivateKey, m_keyInputTextField, &PrivateKeyField::keyDidChange);

    const auto field = [binder](const QString &key, const QString &placeholder = QString()) {
        return binder->textField(key, true, variableFlags, placeholder);
    };
    const auto secret = [binder](const QString &key) {
        return binder->secretField(key, true, secureVariableFlags, QString());
    };
    const QString generated = QStringLiteral("Leave blank to auto-generate");

    grid()->addRow(QStringLiteral("Signature method"), m_methodPopUp);
    grid()->addRow(QStringLiteral("Consumer key"), field(oauth1ConsumerKey));
    grid()->addRow(QStringLiteral("Consumer secret"), secret(oauth1ConsumerSecret));
    grid()->addRow(QStringLiteral("Access token"), field(oauth1Token));
    grid()->addRow(QStringLiteral("Token Secret"), secret(oauth1TokenSecret));
    m_keyRow = grid()->addRow(QStringLiteral("Private key"), m_keyInputTextField);
    m_keyRow.setHidden(m_methodPopUp->currentIndex() != rsaSha1);
    grid()->addRow(QStringLiteral("Callback URL"), field(oauth1Callback));
    grid()->addRow(QStringLiteral("Verifier"), field(oauth1Verifier));
    grid()->addRow(QStringLiteral("Timestamp"), field(oauth1Timestamp, generated));
    grid()->addRow(QStringLiteral("Nonce"), field(oauth1Nonce, generated));
    grid()->addRow(QStringLiteral("Version"),
                   binder->textField(oauth1Version, false, {},
                                     QStringLiteral("Leave blank for default: 1.0")));
    grid()->addRow(QStringLiteral("Realm"), field(oauth1Realm));
    grid()->addRow(QString(),
                   binder->checkbox(oauth1IncludeEmptyParameters,
                                    QStringLiteral("Include empty parameters in signature")));
    grid()->addRow(QString(),
                   binder->checkbox(oauth1IncludeBodyHash, QStringLiteral("Generate body hash")));
}

} // namespace ulvo
