#pragma once

#include "nodes/request/SignNode.h"

#include <QUrl>

#include <optional>

namespace ulvo {

// The Hawk scheme, header version 1: a MAC over the request's time, nonce, method, resource,
// host and port (and an optional payload hash and application data), keyed by the credential.
namespace Hawk {

enum class Algoritm : int { sha1 = 0, sha256 = 1 };

struct Credentials
{
    QString id;
    QString key;
    Algoritm algoritm = Algoritm::sha1;
};

// What a header covers besides the credentials.
struct Artifacts
{
    QString method;
    QString resource;
    QString host;
    int port = 0;
    // Seconds since 1970, written as the nearest whole number.
    double timestamp = 0;
    QString nonce;
    std::optional<QString> hash;
    std::optional<QString> ext;
    std::optional<QString> app;
    std::optional<QString> dlg;
};

// "hawk.1.header" and the artifacts, one per line (ext with "\" and line feeds escaped; app and
// dlg only when there is an app).
QString normalizedString(const Artifacts &artifacts);
// Base64 of the HMAC of the normalized string under the credential key.
QString mac(const Credentials &credentials, const Artifacts &artifacts);
// The Content-Type's media type, trimmed and lower-cased, without parameters.
QString parseContentType(const std::optional<QString> &contentType);
// "Hawk id=..., ts=..., nonce=..., [hash,] [ext,] mac=..., [app,] [dlg]". Throws SignerError
// when an attribute holds a character its quoted form cannot carry (", \, line breaks).
QString header(const Credentials &credentials, const Artifacts &artifacts);

} // namespace Hawk

// Signs with Hawk from the Sign node's "signer.options.hawk.*" options. The payload hash, when
// asked for, covers the exact body bytes and the Content-Type the transfer sends.
class HawkSigner : public Signer
{
public:
    QList<Header> sign(const UlvoRequest &request, const OptionHolder &options,
                       const UlvoCtx::ManifestEntry &context,
                       const SigningEnvironment &environment) override;
};

} // namespace ulvo
