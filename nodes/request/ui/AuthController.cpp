#include "nodes/request/ui/AuthController.h"

#include "editor/EditorToolbarOptions.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QComboBox>

namespace ulvo {

namespace {

const QString basicEncodingKey = QStringLiteral("auth.options.basic.encoding");
// The stored key is spelt this way in every saved document.
const QString digestAlgoKey = QStringLiteral("auth.options.difest.algo");
const QString fromChallenge = QStringLiteral("Derive from `WWW-Authenticate` header");

const QList<OptionFlag> variable{OptionFlag::variable};
const QList<OptionFlag> secureVariable{OptionFlag::secure, OptionFlag::variable};

} // namespace

AuthController *AuthController::make(AuthType scheme, std::shared_ptr<OptionHolder> options,
                                     UIPropertyHelper *binder)
{
    switch (scheme) {
    case AuthType::Digest:
        return new DigestAuthController(std::move(options), binder);
    case AuthType::BearerToken:
        return new BearerTokenAuthController(std::move(options), binder);
    case AuthType::Basic:
        break;
    }
    return new BasicAuthController(std::move(options), binder);
}

BasicAuthController::BasicAuthController(std::shared_ptr<OptionHolder> options,
                                         UIPropertyHelper *binder)
    : AuthController(options, binder),
      m_availableEncodings(EditorToolbarOptions::encodingsWithIanaNames())
{
    setObjectName(QStringLiteral("basicAuthController"));
    grid()->addRow(QStringLiteral("Username"),
                   binder->textField(QStringLiteral("auth.options.basic.username"), true, variable,
                                     QString()));
    grid()->addRow(QStringLiteral("Password"),
                   binder->secretField(QStringLiteral("auth.options.basic.password"), true,
                                       secureVariable, QString()));

    m_encodingPopUp = new QComboBox;
    m_encodingPopUp->setObjectName(QStringLiteral("encodingPopUp"));
    for (const StringEncoding &encoding : std::as_const(m_availableEncodings))
        m_encodingPopUp->addItem(*encoding.ianaName());
    // An encoding the list lacks shows UTF-8; the stored number stays until the user picks one.
    const StringEncoding stored(quint64(options->intValue(basicEncodingKey)));
    qsizetype index = m_availableEncodings.indexOf(stored);
    if (index < 0)
        index = m_availableEncodings.indexOf(StringEncoding::utf8);
    m_encodingPopUp->setCurrentIndex(int(index));
    connect(m_encodingPopUp, &QComboBox::activated, this, &BasicAuthController::encodingSelected);
    grid()->addRow(QStringLiteral("Encoding"), m_encodingPopUp);
}

void BasicAuthController::encodingSelected(int index)
{
    const auto holder = options();
    if (!holder || index < 0 || index >= m_availableEncodings.size())
        return;
    holder->setString(QString::number(m_availableEncodings.at(index).rawValue()), basicEncodingKey);
    emit edited();
}

BearerTokenAuthController::BearerTokenAuthController(std::shared_ptr<OptionHolder> options,
                                                     UIPropertyHelper *binder)
    : AuthController(std::move(options), binder)
{
    setObjectName(QStringLiteral("bearerTokenAuthController"));
    grid()->addRow(QStringLiteral("Token"),
                   binder->secretField(QStringLiteral("auth.options.bearer.token"), true, variable,
                                       QString()));
}

const QStringList DigestAuthController::algorithmNames = {
    QStringLiteral("MD5"),         QStringLiteral("MD5-sess"),
    QStringLiteral("SHA-256"),     QStringLiteral("SHA-256-sess"),
    QStringLiteral("SHA-512-256"), QStringLiteral("SHA-512-256-sess")};

DigestAuthController::DigestAuthController(std::shared_ptr<OptionHolder> options,
                                           UIPropertyHelper *binder)
    : AuthController(options, binder)
{
    setObjectName(QStringLiteral("digestAuthController"));
    const auto field = [binder](const char *key, const QString &placeholder) {
        return binder->textField(QString::fromLatin1(key), true, variable, placeholder);
    };
    grid()->addRow(QStringLiteral("Username"), field("auth.options.digest.username", QString()));
    grid()->addRow(QStringLiteral("Password"),
                   binder->secretField(QStringLiteral("auth.options.digest.password"), true,
                                       secureVariable, QString()));

    m_algorithmPopUp = new QComboBox;
    m_algorithmPopUp->setObjectName(QStringLiteral("algorithmPopUp"));
    m_algorithmPopUp->addItems(algorithmNames);
    const qint64 stored = options->intValue(digestAlgoKey);
    m_algorithmPopUp->setCurrentIndex(stored >= 0 && stored < algorithmNames.size() ? int(stored)
                                                                                    : 0);
    connect(m_algorithmPopUp, &QComboBox::activated, this, &DigestAuthController::selectAlgo);
    grid()->addRow(QStringLiteral("Algorithm"), m_algorithmPopUp);

    grid()->addRow(QStringLiteral("Realm"), field("auth.options.digest.realm", fromChallenge));
    grid()->addRow(QStringLiteral("qop"), field("auth.options.digest.qop", fromChallenge));
    grid()->addRow(QStringLiteral("Nonce"), field("auth.options.digest.nonce", fromChallenge));
    grid()->addRow(QStringLiteral("Nonce count"),
                   field("auth.options.digest.nonceCount",
                         QStringLiteral("Leave blank for default: 00000001")));
    grid()->addRow(
        QStringLiteral("Client Nonce"),
        field("auth.options.digest.cnonce", QStringLiteral("Leave blank to auto-generate")));
    grid()->addRow(QStringLiteral("Opaque"), field("auth.options.digest.opaque", fromChallenge));
}

void DigestAuthController::selectAlgo(int index)
{
    const auto holder = options();
    if (!holder || index < 0 || index >= algorithmNames.size())
        return;
    holder->setString(QString::number(index), digestAlgoKey);
    emit edited();
}

} // namespace ulvo
