#pragma once

#include "platform/crypto/CryptoResult.h"

#include <QByteArrayView>

namespace ulvo {

// RSASSA-PKCS1-v1_5 with SHA-1 (RFC 8017) of `data` under the RSA private key in `pem`
// ("BEGIN RSA PRIVATE KEY" or "BEGIN PRIVATE KEY"). An encrypted key is refused rather than
// asking for its passphrase: nothing here may prompt on a terminal. InvalidInput when the text
// holds no usable RSA private key.
CryptoResult rsaSha1Signature(QByteArrayView pem, QByteArrayView data);

} // namespace ulvo
