/*
 * Builds the Hawk Authorization header for one request. HawkSigner::sign reads the credentials and
 * artifacts from options, URL and environment, adds a payload hash when asked, then calls
 * Hawk::header, which calls mac, which signs the text from normalizedString. The artifacts must be
 * complete before header runs, because the same values are both written out and covered by the
 * MAC. Any failure is thrown as a SignerError, so no partly signed header is returned.
 */
#include "nodes/request/HawkSigner.h"

#include "nodes/request/RequestBody.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/RequestUrl.h"
#include "platform/crypto/Hash.h"
#include "records/RequestPayload.h"

#include <QLocale>

namespace ulvo {

namespace {

HashAlgorithm hashAlgorithm(Hawk::Algoritm algoritm)
{
    return algoritm == Hawk::Algoritm::sha256 ? HashAlgorithm::Sha256 : HashAlgorithm::Sha1;
}

// Used for both the signed text and the ts attribute, so the two cannot round differently:
// 1700000000.6 becomes "1700000001" in each. The fixed format also keeps large values out of
// exponent notation.
QString timestampText(double timestamp)
{
    return QString::asprintf("%.0f", timestamp);
}

// The published scheme's error codes: 1 no host, 2 no port.
[[noreturn]] void fail(int code, const QString &why)
{
    throw SignerError(SignerError::Kind::UnknownSigningError,
                      QStringLiteral("%1 (Hawk.Client.Error error %2.)").arg(why).arg(code));
}

} // namespace

QString Hawk::normalizedString(const Artifacts &artifacts)
{
    QString ext = artifacts.ext.value_or(QString());
    // Backslashes go first; the other way round, the backslash that stands for a line feed would
    // itself be doubled.
    ext.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    ext.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    // Absent hash and ext still take up an empty line each, so later fields keep their position.
    QString text = QStringLiteral("hawk.1.header\n") + timestampText(artifacts.timestamp) +
                   QLatin1Char('\n') + artifacts.nonce + QLatin1Char('\n') +
                   artifacts.method.toUpper() + QLatin1Char('\n') + artifacts.resource +
                   QLatin1Char('\n') + artifacts.host.toLower() + QLatin1Char('\n') +
                   QString::number(artifacts.port) + QLatin1Char('\n') +
                   artifacts.hash.value_or(QString()) + QLatin1Char('\n') + ext + QLatin1Char('\n');
    if (artifacts.app)
        text += *artifacts.app + QLatin1Char('\n') + artifacts.dlg.value_or(QString()) +
                QLatin1Char('\n');
    return text;
}

QString Hawk::mac(const Credentials &credentials, const Artifacts &artifacts)
{
    return QString::fromLatin1(hmac(hashAlgorithm(credentials.algoritm), credentials.key.toUtf8(),
                                    normalizedString(artifacts).toUtf8())
                                   .bytes.toBase64());
}

QString Hawk::parseContentType(const std::optional<QString> &contentType)
{
    if (!contentType)
        return {};
    // "Text/HTML; charset=utf-8" gives "text/html"; an empty value or a lone ";" leaves no pieces
    // and gives an empty string.
    const QStringList pieces = contentType->split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first().trimmed().toLower();
}

QString Hawk::header(const Credentials &credentials, const Artifacts &artifacts)
{
    QStringList attributes;
    // Values are refused rather than escaped, and the error names the attribute but not its value.
    // The limit of 0x20 rejects tabs and other control characters as well as line breaks.
    const auto add = [&attributes](const char *name, const QString &value) {
        for (const QChar c : value) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20) {
                throw SignerError(SignerError::Kind::UnknownSigningError,
                                  QStringLiteral("Bad attribute value: ") + QLatin1String(name));
            }
        }
        attributes.append(QLatin1String(name) + QStringLiteral("=\"") + value + QLatin1Char('"'));
    };
    add("id", credentials.id);
    add("ts", timestampText(artifacts.timestamp));
    add("nonce", artifacts.nonce);
    if (artifacts.hash)
        add("hash", *artifacts.hash);
    if (artifacts.ext)
        add("ext", *artifacts.ext);
    add("mac", mac(credentials, artifacts));
    if (artifacts.app)
        add("app", *artifacts.app);
    if (artifacts.dlg)
        add("dlg", *artifacts.dlg);
    return QStringLiteral("Hawk ") + attributes.join(QStringLiteral(", "));
}

QList<Header> HawkSigner::sign(const UlvoRequest &request, const OptionHolder &options,
                               const UlvoCtx::ManifestEntry &context,
                               const SigningEnvironment &environment)
{
    const auto option = [&](const QString &key) {
        return options.resolvedString(key, context, true);
    };
    using namespace SignerOptions;
    Hawk::Credentials credentials;
    credentials.id = option(hawkAuthId).value_or(QString());
    credentials.key = option(hawkAuthKey).value_or(QString());
    // Any stored number other than 0 selects SHA-256.
    credentials.algoritm =
        options.intValue(hawkAlgorithm) == 0 ? Hawk::Algoritm::sha1 : Hawk::Algoritm::sha256;

    const QUrl url = request.url();
    Hawk::Artifacts artifacts;
    artifacts.host = url.host();
    if (artifacts.host.isEmpty())
        fail(1, QStringLiteral("The URL has no host"));
    artifacts.port = url.port();
    // QUrl reports -1 when the URL names no port, but the MAC needs a real one, so http gets 80
    // and https 443.
    if (artifacts.port < 0) {
        if (url.scheme() == QLatin1String("http"))
            artifacts.port = 80;
        else if (url.scheme() == QLatin1String("https"))
            artifacts.port = 443;
        else
            fail(2, QStringLiteral("The URL has no port"));
    }
    artifacts.method = methodText(request);
    artifacts.resource = requestTarget(url);
    bool isNumber = false;
    const std::optional<QString> timestamp = option(hawkTimestamp);
    // isNumber stays false when no timestamp is set and becomes false when the text does not
    // parse, so both cases fall back to the clock below, whose milliseconds are divided into
    // seconds.
    artifacts.timestamp = timestamp ? QLocale::c().toDouble(*timestamp, &isNumber) : 0;
    if (!isNumber)
        artifacts.timestamp = double(environment.sources.now()) / 1000.0;
    // value_or evaluates its argument first, so a uuid is drawn even when a nonce is configured.
    artifacts.nonce = option(hawkNonce).value_or(environment.sources.uuid());
    artifacts.ext = option(hawkExt);
    artifacts.app = option(hawkApp);
    artifacts.dlg = option(hawkDlg);

    // A body attached to a request that will not send it, such as HEAD, gets no hash.
    if (options.boolValue(hawkIncludePayloadHash) && request.body() && sendsBody(request)) {
        // For "text/plain; charset=utf-8" the hashed bytes are "hawk.1.payload", "text/plain" and
        // the body, each followed by a line feed. Without a Content-Type the second line is empty.
        const QByteArray prefix =
            "hawk.1.payload\n" + Hawk::parseContentType(sentContentType(request)).toUtf8() + '\n';
        const auto digest = hashRequestBody(request, hashAlgorithm(credentials.algoritm),
                                            environment.stop, prefix, "\n");
        if (!digest)
            throw SignerError(SignerError::Kind::UnknownSigningError, digest.error());
        // Set before header is called, since the MAC covers the hash too.
        artifacts.hash = QString::fromLatin1(digest.value().toBase64());
    }

    return {Header{QStringLiteral("Authorization"), Hawk::header(credentials, artifacts)}};
}

} // namespace ulvo
