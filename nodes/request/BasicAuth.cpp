/*
 * Builds the Basic and Bearer header values from the options and the variable context alone; the
 * request and headers that AuthNode::execute() passes along are ignored.
 */
#include "nodes/request/BasicAuth.h"

#include "nodes/request/RequestOptionKeys.h"
#include "platform/encoding/StringEncoding.h"

namespace ulvo {

Result<QString, AuthError> BasicAuth::makeHeaderValue(const OptionHolder &options,
                                                      const UlvoCtx::ManifestEntry &context,
                                                      const UlvoRequest *, const QvCollection *)
{
    const QString user =
        options.resolvedString(AuthOptions::basicUsername, context, true).value_or(QString());
    const QString password =
        options.resolvedString(AuthOptions::basicPassword, context, true).value_or(QString());
    const qint64 number = options.intValue(AuthOptions::basicEncoding);
    // Zero and negative numbers become 0 before the unsigned conversion, which would turn -1 into
    // 18446744073709551615.
    const StringEncoding encoding(number > 0 ? quint64(number) : 0);
    const std::optional<QByteArray> bytes =
        encoding.encode(user + QLatin1Char(':') + password, false);
    if (!bytes) {
        return AuthError{QStringLiteral("The user name and password cannot be written in ") +
                         encoding.displayName()};
    }
    // Base64 is plain ASCII, so fromLatin1() keeps it exactly. In UTF-8, "user" and "pass" are
    // joined to "user:pass" and give "Basic dXNlcjpwYXNz".
    return QStringLiteral("Basic ") + QString::fromLatin1(bytes->toBase64());
}

Result<QString, AuthError> BearerTokenAuth::makeHeaderValue(const OptionHolder &options,
                                                            const UlvoCtx::ManifestEntry &context,
                                                            const UlvoRequest *,
                                                            const QvCollection *)
{
    // A token that resolves to nothing leaves just the prefix. This method returns no error
    // itself; the check for line breaks follows in AuthNode::execute().
    return QStringLiteral("Bearer ") +
           options.resolvedString(AuthOptions::bearerToken, context, true).value_or(QString());
}

} // namespace ulvo
