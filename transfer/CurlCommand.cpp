#include "transfer/CurlCommand.h"

#include "records/FormPayload.h"
#include "records/GlobalSettings.h"
#include "records/RequestPayload.h"
#include "records/UlvoRequest.h"
#include "transfer/CurlRequestComposer.h"
#include "transfer/TransferPlan.h"
#include "transfer/UlvoRequestTransfer.h"

namespace ulvo {

namespace {

// What the body adds, as option and value pairs. The multipart boundary is curl's own here:
// a Content-Type header naming ours would not match the body curl composes.
QStringList bodyArguments(const UlvoRequest &request, ComposedBody::Kind kind)
{
    if (kind == ComposedBody::Kind::None)
        return request.method() == QvHttpMethod::Post
                   ? QStringList{QStringLiteral("--data-raw"), QString()}
                   : QStringList{};
    QStringList arguments = request.body()->curlArguments();
    // curl guesses a file part's type from its name; ours comes from its content.
    if (const auto form = std::dynamic_pointer_cast<const FormPayload>(request.body());
        form && kind == ComposedBody::Kind::Multipart) {
        qsizetype file = 0;
        for (qsizetype i = 0; i + 1 < arguments.size(); i += 2) {
            if (arguments.at(i) == QLatin1String("--form") && file < form->data().files.size())
                arguments[i + 1] +=
                    QStringLiteral(";type=") + form->data().files.at(file++).mimeType();
        }
    }
    return arguments;
}

QStringList methodArguments(const UlvoRequest &request, ComposedBody::Kind kind)
{
    switch (request.method()) {
    case QvHttpMethod::Head:
        return {QStringLiteral("--head")};
    case QvHttpMethod::Get:
        // curl would turn a GET with data into a POST.
        if (kind == ComposedBody::Kind::None)
            return {};
        break;
    case QvHttpMethod::Post:
        // Data makes curl POST natively, as the transfer does; an upload would be a PUT.
        if (kind != ComposedBody::Kind::Upload)
            return {};
        break;
    default:
        break;
    }
    return {QStringLiteral("-X ") + shellQuote(methodText(request))};
}

QString certificateArgument(const ClientCertificate &certificate)
{
    // curl splits the argument at the first unescaped colon: the path's own colons are escaped.
    QString path = certificate.path;
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char(':'), QStringLiteral("\\:"));
    const QString passphrase = certificate.passphrase.isEmpty() ? QString() : maskedSecret;
    return QStringLiteral("--cert-type ") + certificate.type + QStringLiteral(" --cert ") +
           shellQuote(path + QLatin1Char(':') + passphrase);
}

} // namespace

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString curlCommand(const UlvoRequest &request, const TransferPlan &plan)
{
    const auto body = composedBody(request);
    // A body whose file is gone is still described, as the upload it was meant to be.
    const ComposedBody::Kind kind = body ? body.value().kind
                                    : std::dynamic_pointer_cast<const FormPayload>(request.body())
                                        ? ComposedBody::Kind::Multipart
                                        : ComposedBody::Kind::Upload;

    QStringList arguments = methodArguments(request, kind);
    // Given with --url, a URL that starts with "-" is never read as an option. The protocol
    // limits are the transfer's own: curl would otherwise follow a redirect to ftp:// too.
    arguments << QStringLiteral("--url ") +
                     shellQuote(withMaskedPassword(request.url().toString(QUrl::FullyEncoded)))
              << QStringLiteral("--proto =http,https")
              << QStringLiteral("--proto-redir =http,https");
    for (const Header &header : headerLines(request)) {
        // curl reads the headers of an -H argument that starts with "@" from the file it names,
        // and no quoting keeps it from doing so: such a request has no equivalent command line.
        if (header.key.startsWith(QLatin1Char('@')))
            return QStringLiteral("# No equivalent curl command: curl would read the header "
                                  "\"%1\" from a file.")
                .arg(header.key);
        const QString value =
            (header.secure || isSecretHeader(header.key)) && !header.value.isEmpty() ? maskedSecret
                                                                                     : header.value;
        arguments.append(QStringLiteral("-H ") + shellQuote(header.key + QLatin1Char(':') + value));
    }
    if (!plan.verifyTls)
        arguments.append(QStringLiteral("--insecure"));
    if (plan.followRedirects) {
        arguments.append(QStringLiteral("-L"));
        if (plan.redirectAuth)
            arguments.append(QStringLiteral("--location-trusted"));
        if (plan.keepPostOnRedirect)
            arguments << QStringLiteral("--post301") << QStringLiteral("--post302")
                      << QStringLiteral("--post303");
        arguments.append(QStringLiteral("--max-redirs ") + QString::number(plan.maxRedirects));
    }
    if (plan.timeout > 0)
        arguments.append(QStringLiteral("--max-time ") + QString::number(plan.timeout));
    switch (plan.httpVersion) {
    case 1:
        arguments.append(QStringLiteral("--http1.0"));
        break;
    case 2:
        arguments.append(QStringLiteral("--http1.1"));
        break;
    case 3:
        arguments.append(QStringLiteral("--http2"));
        break;
    default:
        break;
    }
    arguments.append(QStringLiteral("-A ") + shellQuote(plan.userAgent));
    arguments.append(QStringLiteral("--compressed"));
    if (plan.proxy)
        arguments.append(QStringLiteral("--proxy ") + shellQuote(withMaskedPassword(*plan.proxy)));
    if (plan.sendCookies)
        arguments.append(QStringLiteral("-b ") + shellQuote(plan.cookieFile));
    if (plan.storeCookies)
        arguments.append(QStringLiteral("-c ") + shellQuote(plan.cookieFile));
    if (plan.clientCertificate)
        arguments.append(certificateArgument(*plan.clientCertificate));

    const QStringList bodyParts = bodyArguments(request, kind);
    for (qsizetype i = 0; i + 1 < bodyParts.size(); i += 2)
        arguments.append(bodyParts.at(i) + QLatin1Char(' ') + shellQuote(bodyParts.at(i + 1)));

    return QStringLiteral("curl ") + arguments.join(QStringLiteral(" \\\n "));
}

QString curlCommand(const UlvoRequest &request)
{
    return curlCommand(request, TransferPlan::make(request, *GlobalSettings::shared().options()));
}

} // namespace ulvo
