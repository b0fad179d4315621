#include "nodes/request/AwsSigner.h"
#include "nodes/request/HawkSigner.h"
#include "nodes/request/OAuth1Signer.h"
#include "platform/aws/SigV4Signer.h"
#include "records/DocumentPayload.h"
#include "records/FormPayload.h"
#include "records/RequestPayload.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Signs `request` with `signer` and fixed sources; the one Authorization value.
struct SignerFixture
{
    OptionHolder options;
    UlvoCtx::ManifestEntry context;
    SigningEnvironment environment{{[this] { return now; },
                                    [](int count) { return QString(count, QLatin1Char('n')); },
                                    [] { return QStringLiteral("UUID"); }},
                                   nullptr};
    qint64 now = 0;

    void set(const QString &key, const QString &value) { options.setString(value, key); }
    QList<Header> sign(Signer &signer, const UlvoRequest &request)
    {
        return signer.sign(request, options, context, environment);
    }
};

std::shared_ptr<UlvoRequest> makeRequest(const char *url, QvHttpMethod method = QvHttpMethod::Get,
                                         std::shared_ptr<const PayloadType> body = nullptr,
                                         QList<Header> headers = {})
{
    return std::make_shared<UlvoRequest>(QUrl::fromEncoded(url), method, std::move(body),
                                         std::move(headers));
}

QString attribute(const QString &header, const QString &name)
{
    const auto match =
        QRegularExpression(QStringLiteral("(?:^|[ ,])") + name + QStringLiteral("=\"([^\"]*)\""))
            .match(header);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<absent>");
}

} // namespace

// OAuth Core 1.0, appendix A.5.
TEST(OAuth1SignerTest, PublishedExample)
{
    SignerFixture fixture;
    fixture.set("signer.options.oauth1.consumerkey", "dpf43f3p2l4k3l03");
    fixture.set("signer.options.oauth1.consumerSecret", "kd94hf93k423kf44");
    fixture.set("signer.options.oauth1.oauthToken", "nnch734d00sl2jdk");
    fixture.set("signer.options.oauth1.oauthTokenSecret", "pfkkdhi9sl3r4s00");
    fixture.set("signer.options.oauth1.oauth1Nonce", "kllo9940pd9333jh");
    fixture.set("signer.options.oauth1.timestamp", "1191242096");
    fixture.set("signer.options.oauth1.realm", "Photos");
    OAuth1Signer signer;
    const auto headers = fixture.sign(
        signer, *makeRequest("http://photos.example.net/photos?file=vacation.jpg&size=original"));
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0].value,
              "OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\",oauth_nonce=\"kllo9940pd9333jh\","
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\","
              "oauth_signature_method=\"HMAC-SHA1\",oauth_timestamp=\"1191242096\","
              "oauth_token=\"nnch734d00sl2jdk\",oauth_version=\"1.0\",realm=\"Photos\"");
}

// RFC 5849, section 3.4.1.1.
TEST(OAuth1SignerTest, BaseStringOfTheRfcExample)
{
    const QUrl url =
        QUrl::fromEncoded("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b");
    OhhAuth::Parameters parameters = {{"oauth_consumer_key", "9djdj82h48djs9d2"},
                                      {"oauth_token", "kkk9d7dh3k39sjv7"},
                                      {"oauth_signature_method", "HMAC-SHA1"},
                                      {"oauth_timestamp", "137131201"},
                                      {"oauth_nonce", "7d8f3e4a"},
                                      {"c2", ""},
                                      {"a3", "2 q"}};
    parameters.append(OhhAuth::queryParameters(url));
    EXPECT_EQ(
        OhhAuth::signatureBaseString("post", url, parameters),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
        "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_"
        "nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
        "3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
    struct Case
    {
        const char *url;
        const char *uri;
    };
    for (const Case c :
         {Case{"HTTP://Example.COM:80/a/", "http://example.com/a/"},
          Case{"https://u:p@h:443", "https://h/"},
          Case{"http://h:8080/a%2Fb", "http://h:8080/a%2Fb"}, Case{"ws://h:9000/s", "ws://h/s"}})
        EXPECT_EQ(OhhAuth::baseStringUri(QUrl::fromEncoded(c.url)), c.uri) << c.url;
}

TEST(OAuth1SignerTest, BodiesAndOptionalParameters)
{
    SignerFixture fixture;
    fixture.now = 1700000000999;
    OAuth1Signer signer;
    fixture.set("signer.options.oauth1.includeBodyHash", "1");
    fixture.set("signer.options.oauth1.oauthTokenSecret", "ts");
    auto header = fixture.sign(signer, *makeRequest("http://h/"))[0].value;
    EXPECT_EQ(attribute(header, "oauth_body_hash"), "2jmj7l5rSw0yVb%2FvlWAYkK%2FYBwk%3D")
        << "SHA-1 of no bytes";
    EXPECT_EQ(attribute(header, "oauth_timestamp"), "1700000000");
    EXPECT_EQ(attribute(header, "oauth_nonce"), QString(32, QLatin1Char('n')));
    EXPECT_EQ(attribute(header, "oauth_token"), "<absent>");

    // A URL-encoded form's fields are signed, so it gets no body hash; PLAINTEXT gets none.
    const auto form =
        std::make_shared<FormPayload>(Form{{{"a", "1"}, {"a", "2"}}, {}, FormType::URLEncoded});
    header = fixture.sign(signer, *makeRequest("http://h/", QvHttpMethod::Post, form))[0].value;
    EXPECT_EQ(attribute(header, "oauth_body_hash"), "<absent>");
    fixture.set("signer.options.oauth1.method", "2");
    fixture.set("signer.options.oauth1.consumerSecret", "c&s");
    fixture.set("signer.options.oauth1.oauthToken", "t");
    header = fixture.sign(signer, *makeRequest("http://h/"))[0].value;
    EXPECT_EQ(attribute(header, "oauth_body_hash"), "<absent>");
    EXPECT_EQ(attribute(header, "oauth_signature"), "c%2526s%26ts");

    fixture.set("signer.options.oauth1.includeEmptyParameters", "1");
    fixture.set("signer.options.oauth1.oauthToken", " ");
    fixture.set("signer.options.oauth1.method", "3");
    EXPECT_THROW(fixture.sign(signer, *makeRequest("http://h/")), SignerError)
        << "RSA-SHA1 without a key never falls back to HMAC-SHA1";
}

// The published Hawk examples (header version 1).
TEST(HawkSignerTest, PublishedExamples)
{
    const Hawk::Credentials credentials{
        "dh37fgj492je", "werxhqb98rpaxn39848xrunpaw3489ruxnpa98w4rxn", Hawk::Algoritm::sha256};
    Hawk::Artifacts artifacts;
    artifacts.method = "GET";
    artifacts.resource = "/resource/1?b=1&a=2";
    artifacts.host = "example.com";
    artifacts.port = 8000;
    artifacts.timestamp = 1353832234;
    artifacts.nonce = "j4h3g2";
    artifacts.ext = "some-app-ext-data";
    EXPECT_EQ(Hawk::mac(credentials, artifacts), "6R4rV5iE+NPoym+WwjeHzjAGXUtLNIxmo1vpMofpLAE=");

    SignerFixture fixture;
    fixture.set("signer.options.hawk.authId", credentials.id);
    fixture.set("signer.options.hawk.authKey", credentials.key);
    fixture.set("signer.options.hawk.algorithm", "1");
    fixture.set("signer.options.hawk.timestamp", "1353832234");
    fixture.set("signer.options.hawk.nonce", "j4h3g2");
    fixture.set("signer.options.hawk.ext", "some-app-ext-data");
    fixture.set("signer.options.hawk.includePayloadHash", "1");
    const auto body = std::make_shared<DocumentPayload>(
        Document(DocumentLang::Text, "Thank you for flying Hawk", StringEncoding::utf8));
    HawkSigner signer;
    const auto headers = fixture.sign(
        signer, *makeRequest("http://example.com:8000/resource/1?b=1&a=2", QvHttpMethod::Post, body,
                             {{"Content-Type", "text/plain"}}));
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0].value,
              "Hawk id=\"dh37fgj492je\", ts=\"1353832234\", nonce=\"j4h3g2\", "
              "hash=\"Yi9LfIIFRtBEPt74PVmbTF/xVAwPn7ub15ePICfgnuY=\", ext=\"some-app-ext-data\", "
              "mac=\"aSe1DERmZuRl3pI36/9BdZmnErTw3sNzOOAUlfeKjVw=\"");
}

TEST(HawkSignerTest, OptionsAndUrls)
{
    SignerFixture fixture;
    fixture.now = 99600;
    HawkSigner signer;
    const auto header = [&](const char *url) {
        return fixture.sign(signer, *makeRequest(url))[0].value;
    };
    EXPECT_EQ(attribute(header("https://H.example/a"), "ts"), "100");
    EXPECT_EQ(attribute(header("https://H.example/a"), "nonce"), "UUID");
    fixture.set("signer.options.hawk.timestamp", "99.4");
    fixture.set("signer.options.hawk.dlg", "d");
    const QString withDlg = header("http://h/");
    EXPECT_EQ(attribute(withDlg, "ts"), "99");
    EXPECT_TRUE(withDlg.endsWith(", dlg=\"d\""));
    EXPECT_EQ(attribute(withDlg, "hash"), "<absent>");

    Hawk::Artifacts artifacts;
    artifacts.method = "get";
    artifacts.host = "H";
    artifacts.ext = "a\\b\nc";
    artifacts.app = "app";
    EXPECT_EQ(Hawk::normalizedString(artifacts),
              "hawk.1.header\n0\n\nGET\n\nh\n0\n\na\\\\b\\nc\napp\n\n");

    struct Failure
    {
        const char *url;
        const char *ext;
        const char *fragment;
    };
    for (const Failure f :
         {Failure{"ftp://h/x", "", "error 2"}, Failure{"http://h/", "a\"b", "ext"},
          Failure{"http://h/", "a\r\nb", "ext"}}) {
        fixture.set("signer.options.hawk.ext", f.ext);
        try {
            header(f.url);
            ADD_FAILURE() << f.url << " signed";
        } catch (const SignerError &error) {
            EXPECT_TRUE(error.localizedDescription().contains(f.fragment))
                << error.localizedDescription().toStdString();
        }
    }
}

// The S3 example of the SigV4 documentation (GET Object) and the test suite's get-vanilla.
TEST(AwsSignerTest, PublishedExamples)
{
    SignerFixture fixture;
    fixture.now = QDateTime(QDate(2013, 5, 24), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    fixture.set("signer.options.aws.accessKey", "AKIAIOSFODNN7EXAMPLE");
    fixture.set("signer.options.aws.secretKey", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    UlvoAWSSigner signer;
    const auto headers =
        fixture.sign(signer, *makeRequest("https://examplebucket.s3.amazonaws.com/test.txt",
                                          QvHttpMethod::Get, nullptr, {{"Range", "bytes=0-9"}}));
    QStringList names;
    for (const Header &header : headers)
        names.append(header.key);
    EXPECT_EQ(names, (QStringList{"X-Amz-Date", "host", "x-amz-content-sha256", "Authorization"}));
    EXPECT_EQ(headers[1].value, "examplebucket.s3.amazonaws.com");
    EXPECT_EQ(headers[2].value, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(headers[3].value,
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/"
              "aws4_request, SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");

    const sigv4::Signer vanilla({"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", {}},
                                "service", "us-east-1");
    const QDateTime time(QDate(2015, 8, 30), QTime(12, 36), Qt::UTC);
    sigv4::CanonicalInput input;
    input.method = "GET";
    input.canonicalUri = sigv4::canonicalUri("/", false);
    input.headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}};
    input.payloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ(vanilla.authorization(input, time),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
              "SignedHeaders=host;x-amz-date, "
              "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(AwsSignerTest, CanonicalForms)
{
    EXPECT_EQ(sigv4::canonicalUri("/a%20b/./c//../d/", false), "/a%2520b/d/");
    EXPECT_EQ(sigv4::canonicalUri("/a%20b/./c//../d/", true), "/a%20b/./c//../d/");
    EXPECT_EQ(sigv4::canonicalUri("", true), "/");
    EXPECT_EQ(sigv4::canonicalQuery("b=2&a=%2F+x&a=1&c"), "a=%2F%2Bx&a=1&b=2&c=");
    EXPECT_EQ(sigv4::hostHeaderValue(QUrl("https://h:443/")), "h");
    EXPECT_EQ(sigv4::hostHeaderValue(QUrl("http://h:8080/")), "h:8080");
    EXPECT_EQ(sigv4::hostHeaderValue(QUrl("http://[::1]:81/")), "[::1]:81");
}

TEST(OAuth1SignerTest, RsaSha1SignsWithAPemKeyAndRefusesEncryptedOnes)
{
    QTemporaryDir folder;
    const QString key = folder.filePath("key.pem");
    const QString encrypted = folder.filePath("encrypted.pem");
    const QString publicKey = folder.filePath("public.pem");
    const auto openssl = [](const QStringList &arguments) {
        QProcess process;
        process.start("openssl", arguments);
        process.waitForFinished(60000);
        return process.exitCode() == 0;
    };
    ASSERT_TRUE(
        openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", key}));
    ASSERT_TRUE(openssl({"pkey", "-in", key, "-pubout", "-out", publicKey}));
    ASSERT_TRUE(
        openssl({"pkey", "-in", key, "-aes256", "-passout", "pass:secret", "-out", encrypted}));
    const auto read = [](const QString &path) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QString::fromLatin1(file.readAll());
    };

    const QString baseString = "GET&http%3A%2F%2Fh%2F&a%3D1";
    const QByteArray signature = QByteArray::fromBase64(
        OhhAuth::signature(OAuthSignatureMethod::RSASHA1, baseString, "&", read(key)).toLatin1());
    QFile data(folder.filePath("data")), signed_(folder.filePath("signature"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly) && signed_.open(QIODevice::WriteOnly));
    data.write(baseString.toLatin1());
    signed_.write(signature);
    data.close();
    signed_.close();
    EXPECT_TRUE(openssl({"dgst", "-sha1", "-verify", publicKey, "-signature", signed_.fileName(),
                         data.fileName()}));

    for (const QString &unusable : {read(encrypted), QString("-----BEGIN PRIVATE KEY-----\nAAAA\n"
                                                             "-----END PRIVATE KEY-----\n")}) {
        try {
            OhhAuth::signature(OAuthSignatureMethod::RSASHA1, baseString, "&", unusable);
            ADD_FAILURE() << "signed with an unusable key";
        } catch (const SignerError &error) {
            EXPECT_EQ(error.kind, SignerError::Kind::InvalidPrivateKey);
        }
    }
}
