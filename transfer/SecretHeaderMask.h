#pragma once

#include <QByteArray>
#include <QList>

namespace ulvo {

class UlvoRequest;

// Masks the values of credential, cookie and secure headers in libcurl's log before it is kept:
// header lines ("Authorization: Bearer x") and the "[name: value]" form libcurl logs HTTP/2
// request headers in (the closing bracket goes too: a value may hold one), and the value of each
// cookie the cookie engine reports taking in ("Added cookie sid="x" for domain ..."). A name counts
// only where no letter, digit, "_" or "-" comes before it, so "X-Authorization" is a header of its
// own; names compare ignoring ASCII case. Works on libcurl's bytes as they come, with no pattern
// to compile: a transfer logs a few dozen pieces and must not pay more for masking them than
// for sending the request.
class SecretHeaderMask
{
public:
    // Authorization, Proxy-Authorization, Cookie and Set-Cookie, and the headers of `request`
    // marked secure.
    explicit SecretHeaderMask(const UlvoRequest &request);

    // Appends `size` bytes of `data` to `out`, every secret value replaced by the mask.
    void appendMasked(QByteArray &out, const char *data, qsizetype size) const;

private:
    // Lower-case names.
    QList<QByteArray> m_names;
};

} // namespace ulvo
