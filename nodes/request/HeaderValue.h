#pragma once

#include <QString>

namespace ulvo {

// Whether `value` may stand in a header: a CR, LF or NUL would end the header early or let a
// value smuggle in headers of its own, so such values are refused wherever headers are made.
bool isSafeHeaderValue(const QString &value);

// `value` as an HTTP quoted-string: in double quotes, with `"` and `\` escaped.
QString quotedString(const QString &value);

} // namespace ulvo
