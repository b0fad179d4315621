/*
 * Builds the settings rows shown for each authentication scheme. The factory picks the panel,
 * whose constructor asks the binder for controls tied to option keys and adds them to the grid in
 * display order. No code here reads or stores a value: the binder is given the key and makes the
 * control, and the popups are kept only so that the accessors can return them.
 */
#include "nodes/request/ui/AuthController.h"

#include "editor/EditorToolbarOptions.h"
#include "nodes/request/RequestOptionKeys.h"
#include "panels/OptionGrid.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"

#include <QComboBox>

namespace ulvo {

namespace {

const QString fromChallenge = QStringLiteral("Derive from `WWW-Authenticate` header");

const QList<OptionFlag> variable{OptionFlag::variable};
const QList<OptionFlag> secureVariable{OptionFlag::secure, OptionFlag::variable};

} // namespace

AuthController *AuthController::make(AuthType scheme, UIPropertyHelper *binder)
{
    switch (scheme) {
    case AuthType::Digest:
        return new DigestAuthController(binder);
    case AuthType::BearerToken:
        return new BearerTokenAuthController(binder);
    // Leaves the switch for the last return, so Basic and a value outside the three cases both
    // give the Basic panel and the result is never null.
    case AuthType::Basic:
        break;
    }
    return new BasicAuthController(binder);
}

BasicAuthController::BasicAuthController(UIPropertyHelper *binder) : AuthController(binder)
{
    setObjectName(QStringLiteral("basicAuthController"));
    using namespace AuthOptions;
    grid()->addRow(QStringLiteral("Username"),
                   binder->textField(basicUsername, true, variable, QString()));
    grid()->addRow(QStringLiteral("Password"),
                   binder->secretField(basicPassword, true, secureVariable, QString()));

    // Every encoding with an IANA name; one the list lacks shows UTF-8.
    QList<UIPropertyHelper::Choice> encodings;
    int utf8 = 0;
    for (const StringEncoding &encoding : EditorToolbarOptions::encodingsWithIanaNames()) {
        // The size is read before the append, so it is the index this entry is about to get: with
        // two entries already listed, UTF-8 is at 2. If UTF-8 never turns up, the index stays 0.
        if (encoding == StringEncoding::utf8)
            utf8 = int(encodings.size());
        // The dereference relies on the list holding only encodings that have an IANA name.
        encodings.append({*encoding.ianaName(), qint64(encoding.rawValue())});
    }
    m_encodingPopUp =
        binder->choice(basicEncoding, QStringLiteral("encodingPopUp"), encodings, utf8);
    grid()->addRow(QStringLiteral("Encoding"), m_encodingPopUp);
}

BearerTokenAuthController::BearerTokenAuthController(UIPropertyHelper *binder)
    : AuthController(binder)
{
    setObjectName(QStringLiteral("bearerTokenAuthController"));
    grid()->addRow(QStringLiteral("Token"),
                   binder->secretField(AuthOptions::bearerToken, true, variable, QString()));
}

DigestAuthController::DigestAuthController(UIPropertyHelper *binder) : AuthController(binder)
{
    setObjectName(QStringLiteral("digestAuthController"));
    using namespace AuthOptions;
    // By default the placeholder tells the user that a blank value is derived from the challenge;
    // rows where that does not hold, such as the username, pass their own text.
    const auto field = [binder](const QString &key, const QString &placeholder = fromChallenge) {
        return binder->textField(key, true, variable, placeholder);
    };
    grid()->addRow(QStringLiteral("Username"), field(digestUsername, QString()));
    grid()->addRow(QStringLiteral("Password"),
                   binder->secretField(digestPassword, true, secureVariable, QString()));
    m_algorithmPopUp =
        binder->choice(digestAlgorithm, QStringLiteral("algorithmPopUp"), digestAlgorithms);
    grid()->addRow(QStringLiteral("Algorithm"), m_algorithmPopUp);
    grid()->addRow(QStringLiteral("Realm"), field(digestRealm));
    grid()->addRow(QStringLiteral("qop"), field(digestQop));
    grid()->addRow(QStringLiteral("Nonce"), field(digestNonce));
    grid()->addRow(QStringLiteral("Nonce count"),
                   field(digestNonceCount, QStringLiteral("Leave blank for default: 00000001")));
    grid()->addRow(QStringLiteral("Client Nonce"),
                   field(digestCnonce, QStringLiteral("Leave blank to auto-generate")));
    grid()->addRow(QStringLiteral("Opaque"), field(digestOpaque));
}

} // namespace ulvo
