#pragma once

#include "nodes/request/AuthNode.h"
#include "nodes/request/SigningSources.h"
#include "platform/crypto/Hash.h"

#include <QMap>

#include <atomic>

namespace ulvo {

// HTTP Digest access authentication (RFC 7616, and RFC 2617's MD5 forms). The user's settings
// come first; realm, nonce, qop and opaque left blank are taken from the server's challenge in
// the WWW-Authenticate row of the collection that reached the node (the headers of a refused
// first attempt). The request that reached the node gives the method, the request target and,
// for qop "auth-int", the body.
class DigestAuth : public Auth
{
public:
    DigestAuth(SigningSources sources, const std::atomic<bool> *stop);

    Result<QString, AuthError> makeHeaderValue(const OptionHolder &options,
                                               const UlvoCtx::ManifestEntry &context,
                                               const UlvoRequest *request,
                                               const QvCollection *headers) override;

private:
    SigningSources m_sources;
    const std::atomic<bool> *m_stop;
};

// The parameters of the Digest challenge of the first WWW-Authenticate row (case-insensitive
// key) that offers one, else of that row's first challenge; names lower-cased, quoted values
// unescaped. Parsed as RFC 7235 auth-params: quoted lists and values with blanks are read whole.
QMap<QString, QString> parseWWWAuthenticate(const QvCollection *headers);

// The qop to answer a challenge's qop list with: "auth" when offered, else "auth-int" when
// offered, else nothing.
QString chooseQop(const QString &offered);

HashAlgorithm digestHashAlgorithm(DigestAuthAlgo algorithm);
// Lower-case hexadecimal digest of the UTF-8 bytes of `text`.
QString digestHash(const QString &text, DigestAuthAlgo algorithm);
// The name the header gives the algorithm ("MD5", "SHA-512-256-sess", ...).
QString digestAlgorithmName(DigestAuthAlgo algorithm);

} // namespace ulvo
