#pragma once

#include <QString>
#include <QStringList>

// The option keys of the request family's nodes and the choice tables stored under them: the
// one spelling shared by the nodes that read the options and the panels that write them. A
// choice table lists the titles in the order of the numbers stored (the title at index n is
// stored as "n").
namespace ulvo {

namespace RequestOptions {
inline const QString inferContentType = QStringLiteral("request.options.inferContentType");
inline const QString sendDefaultHeaders = QStringLiteral("request.options.sendDefaultHeaders");
inline const QString customMethod = QStringLiteral("request.options.customMethod");
} // namespace RequestOptions

namespace GraphQLOptions {
inline const QString operationName = QStringLiteral("graphqlnode.options.operationName");
} // namespace GraphQLOptions

namespace AuthOptions {
inline const QString basicUsername = QStringLiteral("auth.options.basic.username");
inline const QString basicPassword = QStringLiteral("auth.options.basic.password");
// The number of a StringEncoding.
inline const QString basicEncoding = QStringLiteral("auth.options.basic.encoding");
inline const QString digestUsername = QStringLiteral("auth.options.digest.username");
inline const QString digestPassword = QStringLiteral("auth.options.digest.password");
inline const QString digestRealm = QStringLiteral("auth.options.digest.realm");
inline const QString digestQop = QStringLiteral("auth.options.digest.qop");
inline const QString digestNonce = QStringLiteral("auth.options.digest.nonce");
inline const QString digestNonceCount = QStringLiteral("auth.options.digest.nonceCount");
inline const QString digestCnonce = QStringLiteral("auth.options.digest.cnonce");
inline const QString digestOpaque = QStringLiteral("auth.options.digest.opaque");
// Spelt this way in every saved document. Holds a DigestAuthAlgo.
inline const QString digestAlgorithm = QStringLiteral("auth.options.difest.algo");
inline const QString bearerToken = QStringLiteral("auth.options.bearer.token");

// DigestAuthAlgo in order; also the names the Authorization header carries.
inline const QStringList digestAlgorithms = {
    QStringLiteral("MD5"),         QStringLiteral("MD5-sess"),
    QStringLiteral("SHA-256"),     QStringLiteral("SHA-256-sess"),
    QStringLiteral("SHA-512-256"), QStringLiteral("SHA-512-256-sess")};
} // namespace AuthOptions

namespace SignerOptions {
inline const QString oauth1Method = QStringLiteral("signer.options.oauth1.method");
inline const QString oauth1ConsumerKey = QStringLiteral("signer.options.oauth1.consumerkey");
inline const QString oauth1ConsumerSecret = QStringLiteral("signer.options.oauth1.consumerSecret");
inline const QString oauth1Token = QStringLiteral("signer.options.oauth1.oauthToken");
inline const QString oauth1TokenSecret = QStringLiteral("signer.options.oauth1.oauthTokenSecret");
inline const QString oauth1PrivateKey = QStringLiteral("signer.options.oauth1.privateKey");
inline const QString oauth1Callback = QStringLiteral("signer.options.oauth1.callback");
inline const QString oauth1Verifier = QStringLiteral("signer.options.oauth1.verifier");
inline const QString oauth1Timestamp = QStringLiteral("signer.options.oauth1.timestamp");
inline const QString oauth1Nonce = QStringLiteral("signer.options.oauth1.oauth1Nonce");
inline const QString oauth1Version = QStringLiteral("signer.options.oauth1.version");
inline const QString oauth1Realm = QStringLiteral("signer.options.oauth1.realm");
inline const QString oauth1IncludeEmptyParameters =
    QStringLiteral("signer.options.oauth1.includeEmptyParameters");
inline const QString oauth1IncludeBodyHash =
    QStringLiteral("signer.options.oauth1.includeBodyHash");

inline const QString hawkAuthId = QStringLiteral("signer.options.hawk.authId");
inline const QString hawkAuthKey = QStringLiteral("signer.options.hawk.authKey");
// 0 is SHA-1; any other number SHA-256.
inline const QString hawkAlgorithm = QStringLiteral("signer.options.hawk.algorithm");
inline const QString hawkUser = QStringLiteral("signer.options.hawk.user");
inline const QString hawkNonce = QStringLiteral("signer.options.hawk.nonce");
inline const QString hawkExt = QStringLiteral("signer.options.hawk.ext");
inline const QString hawkApp = QStringLiteral("signer.options.hawk.app");
inline const QString hawkDlg = QStringLiteral("signer.options.hawk.dlg");
inline const QString hawkTimestamp = QStringLiteral("signer.options.hawk.timestamp");
inline const QString hawkIncludePayloadHash =
    QStringLiteral("signer.options.hawk.includePayloadHash");

inline const QString awsAccessKey = QStringLiteral("signer.options.aws.accessKey");
inline const QString awsSecretKey = QStringLiteral("signer.options.aws.secretKey");
inline const QString awsRegion = QStringLiteral("signer.options.aws.region");
inline const QString awsServiceName = QStringLiteral("signer.options.aws.serviceName");
inline const QString awsSessionToken = QStringLiteral("signer.options.aws.sessionToken");

// OAuthSignatureMethod in order; also the oauth_signature_method values.
inline const QStringList oauth1Methods = {QStringLiteral("HMAC-SHA1"),
                                          QStringLiteral("HMAC-SHA256"),
                                          QStringLiteral("PLAINTEXT"), QStringLiteral("RSA-SHA1")};
inline const QStringList hawkAlgorithms = {QStringLiteral("SHA-1"), QStringLiteral("SHA-256")};
} // namespace SignerOptions

} // namespace ulvo
