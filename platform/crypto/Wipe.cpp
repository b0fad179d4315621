#include "platform/crypto/Wipe.h"

#include <openssl/crypto.h>

namespace ulvo {

void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    // Shrinking keeps the (now blank) buffer until the array goes; only its length changes.
    bytes.truncate(0);
}

} // namespace ulvo
