/*
 * Builds the value of an HTTP Digest credentials header from the user's settings, the server's
 * challenge and the request. makeHeaderValue parses the challenge out of the header collection,
 * uses it where a setting resolves to nothing, then hashes the credentials (HA1) and the request
 * (HA2) into the response. The strings that are hashed must be the ones written into the header,
 * or the server's own computation comes out different. The free functions keep no state; the
 * object holds its source of random text and the stop flag used while the body is read.
 */
#include "nodes/request/DigestAuth.h"

#include "nodes/request/HeaderValue.h"
#include "nodes/request/RequestBody.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/RequestUrl.h"
#include "records/RequestPayload.h"

namespace ulvo {

namespace {

bool isTokenChar(QChar c)
{
    // isLetterOrNumber also accepts letters and digits of other scripts, so the ASCII test must
    // come first to leave the characters HTTP allows in a token.
    if (c.unicode() >= 0x80)
        return false;
    return c.isLetterOrNumber() || QStringLiteral("!#$%&'*+-.^_`|~").contains(c);
}

struct Challenge
{
    QString scheme;
    QMap<QString, QString> parameters;
};

// Challenges as RFC 7235 writes them: a scheme, then comma-separated name=value parameters whose
// value is a token or a quoted-string; a new scheme starts the next challenge.
QList<Challenge> parseChallenges(const QString &text)
{
    QList<Challenge> challenges;
    qsizetype pos = 0;
    const auto skipBlanks = [&] {
        while (pos < text.size() &&
               (text.at(pos) == QLatin1Char(' ') || text.at(pos) == QLatin1Char('\t')))
            ++pos;
    };
    const auto readToken = [&] {
        const qsizetype start = pos;
        while (pos < text.size() && isTokenChar(text.at(pos)))
            ++pos;
        return text.mid(start, pos - start);
    };
    while (pos < text.size()) {
        skipBlanks();
        // Commas are skipped wherever an item may start, so empty list items such as "a=1,,b=2" do
        // no harm.
        if (pos < text.size() && text.at(pos) == QLatin1Char(',')) {
            ++pos;
            continue;
        }
        const QString token = readToken();
        // A character that can start neither a token nor a list item is stepped over; without this
        // the loop would stay at the same position for good.
        if (token.isEmpty()) {
            ++pos;
            continue;
        }
        skipBlanks();
        // A token without "=" after it is a scheme. In Digest realm="x", "Digest" is followed by
        // "r" and opens a challenge, while "realm" is followed by "=" and becomes its parameter.
        if (pos >= text.size() || text.at(pos) != QLatin1Char('=')) {
            challenges.append({token, {}});
            continue;
        }
        ++pos;
        skipBlanks();
        QString value;
        if (pos < text.size() && text.at(pos) == QLatin1Char('"')) {
            ++pos;
            while (pos < text.size() && text.at(pos) != QLatin1Char('"')) {
                // A backslash is dropped and the character after it kept, so \" adds a quote to
                // the value instead of ending it.
                if (text.at(pos) == QLatin1Char('\\') && pos + 1 < text.size())
                    ++pos;
                value += text.at(pos++);
            }
            // Steps over the closing quote. After an unterminated string this leaves pos one past
            // the end, which the bounds checks treat as finished.
            ++pos;
        } else {
            value = readToken();
        }
        // Parameters ahead of any scheme go to a challenge with an empty scheme, which cannot
        // match "digest" but can still serve as a row's first challenge.
        if (challenges.isEmpty())
            challenges.append({QString(), {}});
        const QString name = token.toLower();
        // Of parameters with the same name in one challenge, the first one counts.
        if (!challenges.last().parameters.contains(name))
            challenges.last().parameters.insert(name, value);
    }
    return challenges;
}

QString requestMethod(const UlvoRequest *request)
{
    return request ? methodText(*request) : QStringLiteral("GET");
}

} // namespace

// Walks the rows in order and returns at the first Digest challenge, so a Digest offer in a later
// row beats another scheme in an earlier one. A null collection gives an empty map.
QMap<QString, QString> parseWWWAuthenticate(const QvCollection *headers)
{
    if (!headers)
        return {};
    std::optional<QList<Challenge>> first;
    for (const auto &row : headers->elements) {
        if (Header::normalizedKey(row->key()) != QLatin1String("www-authenticate"))
            continue;
        const QList<Challenge> challenges = parseChallenges(row->value());
        for (const Challenge &challenge : challenges) {
            if (challenge.scheme.compare(QLatin1String("digest"), Qt::CaseInsensitive) == 0)
                return challenge.parameters;
        }
        // Set at the first matching row even when nothing could be parsed from it, so later rows
        // do not replace it as the fallback.
        if (!first)
            first = challenges;
    }
    if (!first || first->isEmpty())
        return {};
    return first->first().parameters;
}

// The list is split and compared as whole names, since a substring search for "auth" would also
// match "auth-int". "auth-int, AUTH" gives "auth".
QString chooseQop(const QString &offered)
{
    QStringList options;
    for (const QString &option : offered.split(QLatin1Char(',')))
        options.append(option.trimmed().toLower());
    if (options.contains(QLatin1String("auth")))
        return QStringLiteral("auth");
    if (options.contains(QLatin1String("auth-int")))
        return QStringLiteral("auth-int");
    return {};
}

// The session variants share the hash of their plain forms; they differ just in how
// makeHeaderValue derives HA1.
HashAlgorithm digestHashAlgorithm(DigestAuthAlgo algorithm)
{
    switch (algorithm) {
    case DigestAuthAlgo::MD5:
    case DigestAuthAlgo::MD5Sess:
        return HashAlgorithm::Md5;
    case DigestAuthAlgo::SHA256:
    case DigestAuthAlgo::SHA256Sess:
        return HashAlgorithm::Sha256;
    case DigestAuthAlgo::SHA512256:
    case DigestAuthAlgo::SHA512256Sess:
        return HashAlgorithm::Sha512_256;
    }
    return HashAlgorithm::Md5;
}

QString digestHash(const QString &text, DigestAuthAlgo algorithm)
{
    return QString::fromLatin1(hash(digestHashAlgorithm(algorithm), text.toUtf8()).bytes.toHex());
}

QString digestAlgorithmName(DigestAuthAlgo algorithm)
{
    // The enum's integer value is the index into the name list, so both must keep the same order.
    return AuthOptions::digestAlgorithms.value(int(algorithm), AuthOptions::digestAlgorithms.at(0));
}

// The flag is kept as a plain pointer and passed on when a body is hashed, so it must outlive such
// calls.
DigestAuth::DigestAuth(SigningSources sources, const std::atomic<bool> *stop)
    : m_sources(std::move(sources)), m_stop(stop)
{}

// Fails when the body cannot be read for "auth-int" or when the finished value may not stand in a
// header. Without a request it answers for GET, "/" and an empty body.
Result<QString, AuthError> DigestAuth::makeHeaderValue(const OptionHolder &options,
                                                       const UlvoCtx::ManifestEntry &context,
                                                       const UlvoRequest *request,
                                                       const QvCollection *headers)
{
    const QMap<QString, QString> challenge = parseWWWAuthenticate(headers);
    const auto setting = [&](const QString &key) {
        return options.resolvedString(key, context, true);
    };
    using namespace AuthOptions;
    const QString username = setting(digestUsername).value_or(QString());
    const QString password = setting(digestPassword).value_or(QString());
    // The challenge is used just when the option resolves to no value; a parameter missing there
    // as well becomes an empty string.
    const QString realm = setting(digestRealm).value_or(challenge.value(QStringLiteral("realm")));
    const QString nonce = setting(digestNonce).value_or(challenge.value(QStringLiteral("nonce")));
    const QString opaque =
        setting(digestOpaque).value_or(challenge.value(QStringLiteral("opaque")));
    const std::optional<QString> qopSetting = setting(digestQop);
    const QString qop =
        qopSetting ? qopSetting->trimmed() : chooseQop(challenge.value(QStringLiteral("qop")));
    // The argument of value_or is evaluated first, so random text is drawn even when a client
    // nonce is set. The one value must serve HA1, the response and the header.
    const QString cnonce = setting(digestCnonce).value_or(m_sources.alphanumeric(32));
    const QString nc = setting(digestNonceCount).value_or(QStringLiteral("00000001"));
    const qint64 stored = options.intValue(digestAlgorithm);
    // The stored number is checked before the cast, so -1 or 6 gives MD5 and not an enum value
    // without a meaning.
    const auto algorithm =
        stored >= 0 && stored <= 5 ? DigestAuthAlgo(stored) : DigestAuthAlgo::MD5;
    const bool session = algorithm == DigestAuthAlgo::MD5Sess ||
                         algorithm == DigestAuthAlgo::SHA256Sess ||
                         algorithm == DigestAuthAlgo::SHA512256Sess;

    const QString uri = request ? requestTarget(request->url()) : QStringLiteral("/");
    const QString method = requestMethod(request);
    const QString colon = QStringLiteral(":");

    QString ha1 = digestHash(username + colon + realm + colon + password, algorithm);
    // Session algorithms hash the hexadecimal text of the first HA1 again together with both
    // nonces, which ties the key to this pair.
    if (session)
        ha1 = digestHash(ha1 + colon + nonce + colon + cnonce, algorithm);

    const QString q = qop.trimmed().toLower();
    QString ha2;
    if (q == QLatin1String("auth-int")) {
        // The body is fed to the hasher piece by piece, so it need not be held in memory as a
        // whole.
        Hasher bodyHash(digestHashAlgorithm(algorithm));
        if (request) {
            const auto read = readRequestBody(
                *request, [&bodyHash](QByteArrayView bytes) { bodyHash.update(bytes); }, m_stop);
            // A body read in part would give a hash that does not match what is sent, so the error
            // ends the attempt.
            if (!read)
                return AuthError{read.error()};
        }
        const QString entityHash = QString::fromLatin1(bodyHash.finish().bytes.toHex());
        ha2 = digestHash(method + colon + uri + colon + entityHash, algorithm);
    } else {
        ha2 = digestHash(method + colon + uri, algorithm);
    }

    // With a qop the hashed text is HA1:nonce:00000001:cnonce:auth:HA2, for a first request with
    // "auth"; without one it is the older HA1:nonce:HA2.
    const bool withQop = q == QLatin1String("auth") || q == QLatin1String("auth-int");
    const QString response = withQop ? digestHash(ha1 + colon + nonce + colon + nc + colon +
                                                      cnonce + colon + qop + colon + ha2,
                                                  algorithm)
                                     : digestHash(ha1 + colon + nonce + colon + ha2, algorithm);

    QString value = QStringLiteral("Digest username=") + quotedString(username) +
                    QStringLiteral(", realm=") + quotedString(realm) + QStringLiteral(", nonce=") +
                    quotedString(nonce) + QStringLiteral(", uri=") + quotedString(uri) +
                    QStringLiteral(", response=") + quotedString(response) +
                    QStringLiteral(", algorithm=") + digestAlgorithmName(algorithm);
    // The client nonce goes with a qop, and with a session algorithm, whose HA1 the server
    // cannot compute without it; the count only with a qop.
    if (!qop.isEmpty() || session)
        value += QStringLiteral(", cnonce=") + quotedString(cnonce);
    // Unlike the values above, qop and nc are written without quotes, as the Digest grammar has
    // them for requests.
    if (!qop.isEmpty())
        value += QStringLiteral(", qop=") + qop + QStringLiteral(", nc=") + nc;
    // The server expects its opaque back unchanged, so trimming decides whether it is sent but
    // does not alter it.
    if (!opaque.trimmed().isEmpty())
        value += QStringLiteral(", opaque=") + quotedString(opaque);
    // Checked on the assembled value, because settings and challenge alike feed into it and a line
    // break from either would end the header early.
    if (!isSafeHeaderValue(value))
        return AuthError{QStringLiteral("The Digest settings hold a line break or NUL character")};
    return value;
}

} // namespace ulvo
