#include "nodes/request/AwsSigner.h"
#include "nodes/request/HawkSigner.h"
#include "nodes/request/OAuth1Signer.h"
#include "records/DocumentPayload.h"
#include "records/FormPayload.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using namespace ulvo;

// Our signers against the reference implementations Debian packages (oauthlib, botocore,
// node-hawk) on requests drawn from a fixed seed.

namespace {

// The reference's answers, one per case, from a script fed the cases as JSON.
QStringList referenceAnswers(const QString &program, const QString &script, const QJsonArray &cases)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NODE_PATH"), QStringLiteral("/usr/share/nodejs"));
    process.setProcessEnvironment(environment);
    process.start(program, {script});
    process.write(QJsonDocument(cases).toJson());
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList answers;
    for (const auto &answer : QJsonDocument::fromJson(process.readAllStandardOutput()).array())
        answers.append(answer.toString());
    EXPECT_EQ(answers.size(), cases.size());
    return answers;
}

class Draw
{
public:
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_engine); }
    bool coin() { return below(2) == 1; }
    QString text(const QString &alphabet, int minLength, int maxLength)
    {
        QString text;
        const int length = minLength + below(maxLength - minLength + 1);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(below(int(alphabet.size())));
        return text;
    }
    QString word() { return text(QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"), 1, 8); }

private:
    std::mt19937 m_engine{20261213};
};

const QString kValueCharacters = QStringLiteral("abcXYZ019 -._~+/&=%!*'()\u00e9");

QString encode(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-._~"));
}

QString signedAttribute(const QString &header, const QString &name)
{
    return QRegularExpression(name + QStringLiteral("=\"([^\"]*)\"")).match(header).captured(1);
}

struct Signed
{
    QJsonObject reference;
    QString ours;
};

SigningEnvironment fixedEnvironment(qint64 now)
{
    return {{[now] { return now; }, [](int n) { return QString(n, QLatin1Char('n')); },
             [] { return QStringLiteral("UUID"); }},
            nullptr};
}

} // namespace

TEST(SignerCrossCheckTest, OAuth1AgainstOauthlib)
{
    Draw draw;
    std::vector<Signed> cases;
    const char *methods[] = {"HMAC-SHA1", "HMAC-SHA256", "PLAINTEXT"};
    for (int i = 0; i < 24; ++i) {
        QString url = QStringLiteral("https://") + draw.word() + QStringLiteral(".example/") +
                      draw.word() + QStringLiteral("/") + encode(draw.text(kValueCharacters, 1, 6));
        const char *names[] = {"a", "b", "a b", "oauth_x"};
        QStringList query;
        for (int q = draw.below(4); q > 0; --q)
            query.append(encode(names[draw.below(4)]) + QLatin1Char('=') +
                         encode(draw.text(kValueCharacters, 0, 6)));
        if (!query.isEmpty())
            url += QLatin1Char('?') + query.join(QLatin1Char('&'));
        const bool post = draw.coin();
        Form form{{}, {}, FormType::URLEncoded};
        for (int f = post ? draw.below(4) : 0; f > 0; --f)
            form.formValues.append({names[draw.below(3)], draw.text(kValueCharacters, 0, 6)});
        const auto body = std::make_shared<FormPayload>(form);

        const int method = draw.below(3);
        QJsonObject reference{{"kind", "oauth1"},
                              {"url", url},
                              {"httpMethod", post ? "POST" : "GET"},
                              {"method", methods[method]},
                              {"consumerKey", draw.word()},
                              {"consumerSecret", draw.text(kValueCharacters, 1, 8)},
                              {"nonce", draw.word()},
                              {"timestamp", QString::number(1700000000 + i)}};
        if (draw.coin()) {
            reference["token"] = draw.word();
            reference["tokenSecret"] = draw.text(kValueCharacters, 1, 8);
        }
        if (post)
            reference["body"] = body->bodyText();

        OptionHolder options;
        const auto set = [&options](const char *key, const QString &value) {
            options.setString(value, QLatin1String("signer.options.oauth1.") + QLatin1String(key));
        };
        set("method", QString::number(method));
        set("consumerkey", reference["consumerKey"].toString());
        set("consumerSecret", reference["consumerSecret"].toString());
        set("oauth1Nonce", reference["nonce"].toString());
        set("timestamp", reference["timestamp"].toString());
        set("oauthToken", reference["token"].toString());
        set("oauthTokenSecret", reference["tokenSecret"].toString());
        const UlvoRequest request(QUrl::fromEncoded(url.toLatin1()),
                                  post ? QvHttpMethod::Post : QvHttpMethod::Get,
                                  post ? body : nullptr, {});
        OAuth1Signer signer;
        const QString header =
            signer.sign(request, options, UlvoCtx::ManifestEntry{}, fixedEnvironment(0))[0].value;
        cases.push_back({reference, signedAttribute(header, "oauth_signature")});
    }
    QJsonArray references;
    for (const Signed &c : cases)
        references.append(c.reference);
    const QStringList answers = referenceAnswers(
        QStringLiteral("/usr/bin/python3"), QStringLiteral(ULVO_REFERENCE_SIGNERS), references);
    for (qsizetype i = 0; i < answers.size(); ++i)
        EXPECT_EQ(cases[i].ours, signedAttribute(answers[i], "oauth_signature"))
            << QJsonDocument(cases[i].reference).toJson().toStdString();
}

TEST(SignerCrossCheckTest, SigV4AgainstBotocore)
{
    Draw draw;
    std::vector<Signed> cases;
    const qint64 time = 1700000000;
    for (int i = 0; i < 12; ++i) {
        const bool s3 = draw.coin();
        const QString service = s3 ? QStringLiteral("s3") : QStringLiteral("execute-api");
        QString path = QStringLiteral("/") + draw.word() + QStringLiteral("/") +
                       encode(draw.text(kValueCharacters, 1, 6));
        if (!s3 && draw.coin())
            path += QStringLiteral("/./x/../") + draw.word();
        QString url = QStringLiteral("https://") + draw.word() + QStringLiteral(".amazonaws.com") +
                      (draw.coin() ? QStringLiteral(":8443") : QString()) + path;
        if (draw.coin())
            url += QStringLiteral("?b=") + draw.word() + QStringLiteral("&a=") + draw.word() +
                   QStringLiteral("&a=0");
        const bool post = draw.coin();
        const QString text = post ? draw.text(kValueCharacters, 0, 40) : QString();
        QList<Header> headers = {{"X-Custom", "  a   b  " + draw.word()}};
        if (post)
            headers.append(Header{"Content-Type", "text/plain"});

        QJsonObject reference{{"kind", "sigv4"},
                              {"url", url},
                              {"httpMethod", post ? "PUT" : "GET"},
                              {"service", service},
                              {"region", "eu-west-3"},
                              {"accessKey", draw.word()},
                              {"secretKey", draw.word()},
                              {"time", time},
                              {"body", text}};
        QJsonObject referenceHeaders;
        for (const Header &header : headers)
            referenceHeaders[header.key] = header.value;
        if (!s3) {
            // botocore's plain SigV4 leaves the payload header to the caller; ours always signs it.
            referenceHeaders["X-Amz-Content-SHA256"] = QString::fromLatin1(
                QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
        }
        reference["headers"] = referenceHeaders;
        if (draw.coin())
            reference["sessionToken"] = draw.word();

        OptionHolder options;
        const auto set = [&options](const char *key, const QString &value) {
            options.setString(value, QLatin1String("signer.options.aws.") + QLatin1String(key));
        };
        set("accessKey", reference["accessKey"].toString());
        set("secretKey", reference["secretKey"].toString());
        set("region", "eu-west-3");
        set("serviceName", service);
        set("sessionToken", reference["sessionToken"].toString());
        const UlvoRequest request(QUrl::fromEncoded(url.toLatin1()),
                                  post ? QvHttpMethod::Put : QvHttpMethod::Get,
                                  post ? std::make_shared<DocumentPayload>(Document(
                                             DocumentLang::Text, text, StringEncoding::utf8))
                                       : nullptr,
                                  headers);
        UlvoAWSSigner signer;
        const QList<Header> added =
            signer.sign(request, options, UlvoCtx::ManifestEntry{}, fixedEnvironment(time * 1000));
        cases.push_back({reference, added.last().value});
    }
    QJsonArray references;
    for (const Signed &c : cases)
        references.append(c.reference);
    const QStringList answers = referenceAnswers(
        QStringLiteral("/usr/bin/python3"), QStringLiteral(ULVO_REFERENCE_SIGNERS), references);
    for (qsizetype i = 0; i < answers.size(); ++i)
        EXPECT_EQ(cases[i].ours, answers[i])
            << QJsonDocument(cases[i].reference).toJson().toStdString();
}

TEST(SignerCrossCheckTest, HawkAgainstNodeHawk)
{
    Draw draw;
    std::vector<Signed> cases;
    for (int i = 0; i < 12; ++i) {
        const bool post = draw.coin();
        const bool sha256 = draw.coin();
        QString url = (draw.coin() ? QStringLiteral("https://") : QStringLiteral("http://")) +
                      draw.word() + QStringLiteral(".Example.com") +
                      (draw.coin() ? QStringLiteral(":8000") : QString()) + QStringLiteral("/") +
                      encode(draw.text(kValueCharacters, 0, 6));
        if (draw.coin())
            url += QStringLiteral("?q=") + encode(draw.text(kValueCharacters, 1, 4));
        const QString payload = draw.text(kValueCharacters, 0, 30);
        QJsonObject reference{{"url", url},
                              {"method", post ? "POST" : "GET"},
                              {"id", draw.word()},
                              {"key", draw.text(kValueCharacters, 1, 20)},
                              {"algorithm", sha256 ? "sha256" : "sha1"},
                              {"timestamp", 1353832234 + i},
                              {"nonce", draw.word()}};
        if (draw.coin())
            reference["ext"] = QStringLiteral("ext ") + draw.word();
        if (draw.coin()) {
            reference["app"] = draw.word();
            if (draw.coin())
                reference["dlg"] = draw.word();
        }
        if (post) {
            reference["payload"] = payload;
            reference["contentType"] = "application/json; charset=utf-8";
        }

        OptionHolder options;
        const auto set = [&options](const char *key, const QString &value) {
            options.setString(value, QLatin1String("signer.options.hawk.") + QLatin1String(key));
        };
        set("authId", reference["id"].toString());
        set("authKey", reference["key"].toString());
        set("algorithm", sha256 ? "1" : "0");
        set("timestamp", QString::number(reference["timestamp"].toInt()));
        set("nonce", reference["nonce"].toString());
        set("ext", reference["ext"].toString());
        set("app", reference["app"].toString());
        set("dlg", reference["dlg"].toString());
        set("includePayloadHash", "1");
        const UlvoRequest request(
            QUrl::fromEncoded(url.toLatin1()), post ? QvHttpMethod::Post : QvHttpMethod::Get,
            post ? std::make_shared<DocumentPayload>(
                       Document(DocumentLang::JSON, payload, StringEncoding::utf8))
                 : nullptr,
            post ? QList<Header>{{"Content-Type", "application/json; charset=utf-8"}}
                 : QList<Header>{});
        HawkSigner signer;
        cases.push_back(
            {reference,
             signer.sign(request, options, UlvoCtx::ManifestEntry{}, fixedEnvironment(0))[0]
                 .value});
    }
    QJsonArray references;
    for (const Signed &c : cases)
        references.append(c.reference);
    const QStringList answers = referenceAnswers(QStringLiteral("/usr/bin/node"),
                                                 QStringLiteral(ULVO_REFERENCE_HAWK), references);
    for (qsizetype i = 0; i < answers.size(); ++i)
        EXPECT_EQ(cases[i].ours, answers[i])
            << QJsonDocument(cases[i].reference).toJson().toStdString();
}
