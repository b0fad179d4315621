/*
 * Builds the settings form of one signer as rows of an option grid. The make function picks the
 * form, and each constructor asks the binder for controls tied to option keys, then adds them to
 * the grid from top to bottom. The forms hold no option values of their own; the keys tie each
 * control to its option.
 */
#include "nodes/request/ui/SignerController.h"

#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/ui/OAuth1SignerProperties.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QComboBox>

namespace ulvo {

namespace {

// Flag lists passed along with the option keys when the binder creates text and secret fields.
const QList<OptionFlag> textFlags{OptionFlag::variable};
const QList<OptionFlag> secretFlags{OptionFlag::secure, OptionFlag::variable};

} // namespace

// Each call builds a new form and returns it as a raw pointer, which the Sign panel passes on to
// showSubPanel.
SignerController *SignerController::make(SignerType signer, UIPropertyHelper *binder)
{
    switch (signer) {
    case SignerType::Hawk:
        return new HawkSignerProperties(binder);
    case SignerType::AWS:
        return new AWSSignerProperties(binder);
    // OAuth1 leaves the switch to share the final return, so a value outside the enum also gets
    // the OAuth 1 form instead of no form.
    case SignerType::OAuth1:
        break;
    }
    return new OAuth1SignerProperties(binder);
}

AWSSignerProperties::AWSSignerProperties(UIPropertyHelper *binder) : SignerController(binder)
{
    setObjectName(QStringLiteral("awsSignerProperties"));
    using namespace SignerOptions;
    // Shortens the rows below: without a second argument the placeholder is a null string. The
    // binder pointer is captured by value, and the lambda lives no longer than the constructor.
    const auto field = [binder](const QString &key, const QString &placeholder = QString()) {
        return binder->textField(key, true, textFlags, placeholder);
    };
    grid()->addRow(QStringLiteral("Access Key"), field(awsAccessKey));
    grid()->addRow(QStringLiteral("Secret Key"),
                   binder->secretField(awsSecretKey, true, secretFlags, QString()));
    // The region and service examples are passed as placeholders, not as option values.
    grid()->addRow(QStringLiteral("Region"), field(awsRegion, QStringLiteral("us-east-1")));
    grid()->addRow(QStringLiteral("Service Name"), field(awsServiceName, QStringLiteral("s3")));
    grid()->addRow(QStringLiteral("Session Token"),
                   binder->secretField(awsSessionToken, true, textFlags, QString()));
}

HawkSignerProperties::HawkSignerProperties(UIPropertyHelper *binder) : SignerController(binder)
{
    setObjectName(QStringLiteral("hawkSignerProperties"));
    using namespace SignerOptions;
    const auto field = [binder](const QString &key, const QString &placeholder = QString()) {
        return binder->textField(key, true, textFlags, placeholder);
    };
    // Shared by the Nonce and Timestamp rows, the two values that may be left out here.
    const QString generated = QStringLiteral("Leave empty to auto-generate");
    grid()->addRow(QStringLiteral("Hawk Auth ID"), field(hawkAuthId));
    grid()->addRow(QStringLiteral("Hawk Auth Key"),
                   binder->secretField(hawkAuthKey, true, secretFlags, QString()));
    // The signer reads any number but 0 as SHA-256.
    m_algorithmPopUp =
        binder->choice(hawkAlgorithm, QStringLiteral("algorithmPopUp"), hawkAlgorithms, 1);
    // The popup is also kept in a member so that algorithmPopUp() can hand it out after
    // construction.
    grid()->addRow(QStringLiteral("Algorithm"), m_algorithmPopUp);
    grid()->addRow(QStringLiteral("Username"), field(hawkUser));
    grid()->addRow(QStringLiteral("Nonce"), field(hawkNonce, generated));
    grid()->addRow(QStringLiteral("ext"), field(hawkExt));
    grid()->addRow(QStringLiteral("app"), field(hawkApp));
    grid()->addRow(QStringLiteral("dlg"), field(hawkDlg));
    grid()->addRow(QStringLiteral("Timestamp"), field(hawkTimestamp, generated));
    // The row label is empty because the checkbox carries its own text.
    grid()->addRow(QString(), binder->checkbox(hawkIncludePayloadHash,
                                               QStringLiteral("Include payload hash")));
}

} // namespace ulvo
