#include "nodes/request/ui/SignerController.h"

#include "nodes/request/ui/OAuth1SignerProperties.h"
#include "panels/OptionGrid.h"
#include "panels/OptionHolderButton.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QCheckBox>
#include <QComboBox>

namespace ulvo {

namespace {

const QList<OptionFlag> variable{OptionFlag::variable};
const QList<OptionFlag> secureVariable{OptionFlag::secure, OptionFlag::variable};
const QString hawkAlgorithmKey = QStringLiteral("signer.options.hawk.algorithm");

} // namespace

SignerController *SignerController::make(SignerType signer, std::shared_ptr<OptionHolder> options,
                                         UIPropertyHelper *binder)
{
    switch (signer) {
    case SignerType::Hawk:
        return new HawkSignerProperties(std::move(options), binder);
    case SignerType::AWS:
        return new AWSSignerProperties(std::move(options), binder);
    case SignerType::OAuth1:
        break;
    }
    return new OAuth1SignerProperties(std::move(options), binder);
}

AWSSignerProperties::AWSSignerProperties(std::shared_ptr<OptionHolder> options,
                                         UIPropertyHelper *binder)
    : SignerController(std::move(options), binder)
{
    setObjectName(QStringLiteral("awsSignerProperties"));
    grid()->addRow(QStringLiteral("Access Key"),
                   binder->textField(QStringLiteral("signer.options.aws.accessKey"), true, variable,
                                     QString()));
    grid()->addRow(QStringLiteral("Secret Key"),
                   binder->secretField(QStringLiteral("signer.options.aws.secretKey"), true,
                                       secureVariable, QString()));
    grid()->addRow(QStringLiteral("Region"),
                   binder->textField(QStringLiteral("signer.options.aws.region"), true, variable,
                                     QStringLiteral("us-east-1")));
    grid()->addRow(QStringLiteral("Service Name"),
                   binder->textField(QStringLiteral("signer.options.aws.serviceName"), true,
                                     variable, QStringLiteral("s3")));
    grid()->addRow(QStringLiteral("Session Token"),
                   binder->secretField(QStringLiteral("signer.options.aws.sessionToken"), true,
                                       variable, QString()));
}

HawkSignerProperties::HawkSignerProperties(std::shared_ptr<OptionHolder> options,
                                           UIPropertyHelper *binder)
    : SignerController(options, binder)
{
    setObjectName(QStringLiteral("hawkSignerProperties"));
    const auto field = [binder](const char *key, const QString &placeholder = QString()) {
        return binder->textField(QString::fromLatin1(key), true, variable, placeholder);
    };
    const QString generated = QStringLiteral("Leave empty to auto-generate");
    grid()->addRow(QStringLiteral("Hawk Auth ID"), field("signer.options.hawk.authId"));
    grid()->addRow(QStringLiteral("Hawk Auth Key"),
                   binder->secretField(QStringLiteral("signer.options.hawk.authKey"), true,
                                       secureVariable, QString()));
    m_algorithmPopUp = new QComboBox;
    m_algorithmPopUp->setObjectName(QStringLiteral("algorithmPopUp"));
    m_algorithmPopUp->addItems({QStringLiteral("SHA-1"), QStringLiteral("SHA-256")});
    m_algorithmPopUp->setCurrentIndex(options->intValue(hawkAlgorithmKey) == 0 ? 0 : 1);
    connect(m_algorithmPopUp, &QComboBox::activated, this, &HawkSignerProperties::selectAlgo);
    grid()->addRow(QStringLiteral("Algorithm"), m_algorithmPopUp);
    grid()->addRow(QStringLiteral("Username"), field("signer.options.hawk.user"));
    grid()->addRow(QStringLiteral("Nonce"), field("signer.options.hawk.nonce", generated));
    grid()->addRow(QStringLiteral("ext"), field("signer.options.hawk.ext"));
    grid()->addRow(QStringLiteral("app"), field("signer.options.hawk.app"));
    grid()->addRow(QStringLiteral("dlg"), field("signer.options.hawk.dlg"));
    grid()->addRow(QStringLiteral("Timestamp"), field("signer.options.hawk.timestamp", generated));
    grid()->addRow(QString(),
                   binder->checkbox(QStringLiteral("signer.options.hawk.includePayloadHash"),
                                    QStringLiteral("Include payload hash")));
}

void HawkSignerProperties::selectAlgo(int index)
{
    const auto holder = options();
    if (!holder || index < 0 || index > 1)
        return;
    holder->setString(QString::number(index), hawkAlgorithmKey);
    emit edited();
}

} // namespace ulvo
