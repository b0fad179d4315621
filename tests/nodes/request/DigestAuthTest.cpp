/*
 * Checks the Digest header an AuthNode builds against published examples and against hashes
 * computed here with Qt. A source node supplies the request and the server's challenge over two
 * links; the value helper runs the source first, then the node, and returns the header text.
 * Method, address and body come from the request, while realm, nonce, qop and opaque can come from
 * the challenge or, in part, from the node's own options. The challenge parser, the hash function
 * and the choice of qop are also called directly.
 */
#include "nodes/request/DigestAuth.h"
#include "nodes/request/AuthNode.h"
#include "records/DocumentPayload.h"
#include "records/RequestPayload.h"
#include "tests/nodes/request/RequestTestSupport.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Lower-case hex of the UTF-8 bytes. It goes straight to Qt and not through digestHash, so that
// expected values do not rest on the code under test.
QString md5(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

class DigestAuthTest : public ::testing::Test
{
protected:
    DigestAuthTest() { reset(); }

    // Builds a new project, source and node. A source posts its payloads again at each execution,
    // so a test that wants another request or challenge, or unset options, has to start over with
    // this.
    void reset()
    {
        project = std::make_shared<Project>();
        source = addNode<SourceNode>(*project);
        node = addNode<AuthNode>(*project);
        // Every generated character is "c", which lets tests write down the client nonce they
        // expect: 32 of them when no cnonce option is set.
        node->setSigningSources({[] { return qint64(0); },
                                 [](int count) { return QString(count, QLatin1Char('c')); },
                                 [] { return QStringLiteral("UUID"); }});
        auto wrapper = node->authProperty()->value();
        wrapper.selectedScheme = AuthType::Digest;
        node->authProperty()->setValue(wrapper);
        link(*project, source->output(PortMessageType::Request),
             portOf(*node, PortType::Request, PortDirection::input));
        link(*project, source->output(PortMessageType::Collection),
             portOf(*node, PortType::Headers, PortDirection::input));
    }
    void set(const char *name, const QString &value)
    {
        node->authProperty()->value().optionHolder->setString(
            value, QLatin1String("auth.options.digest.") + QLatin1String(name));
    }
    // The numbers as the tests below see them in the header: 0 is MD5, 1 MD5-sess, 2 SHA-256 and 4
    // SHA-512-256.
    void setAlgorithm(int algorithm)
    {
        node->authProperty()->value().optionHolder->setInt(
            algorithm, QStringLiteral("auth.options.difest.algo"));
    }
    // The request returned is the one queued in the source, so a test can still change it before
    // calling value(), as the custom method test does.
    std::shared_ptr<UlvoRequest> sendRequest(const QString &url,
                                             QvHttpMethod method = QvHttpMethod::Get,
                                             std::shared_ptr<const PayloadType> body = nullptr)
    {
        // fromEncoded takes the address as already escaped, so "%20" stays an escape and can be
        // checked in the uri field.
        auto request = std::make_shared<UlvoRequest>(QUrl::fromEncoded(url.toLatin1()), method,
                                                     std::move(body), QList<Header>{});
        source->add(PortMessageType::Request, std::make_shared<RequestPayload>(request));
        return request;
    }
    // The unrelated Server row comes first, so the challenge has to be found by its key and not by
    // its position.
    void sendChallenge(const QString &key, const QString &value)
    {
        source->add(PortMessageType::Collection,
                    collectionPayload({{"Server", "test"}, {key, value}}));
    }
    // The order matters: the bus is cleared of earlier posts, the source then posts request and
    // challenge, and only after that can the node read them. Without sendRequest or sendChallenge
    // the node runs on its options alone.
    QString value()
    {
        project->messageBus().clear();
        source->execute(*project, nullptr);
        node->execute(*project, nullptr);
        return posted<CollectionPayload>(*project,
                                         *portOf(*node, PortType::Headers, PortDirection::output))
            ->data()
            .elements.first()
            ->value();
    }

    std::shared_ptr<Project> project;
    std::shared_ptr<SourceNode> source;
    std::shared_ptr<AuthNode> node;
};

} // namespace

// RFC 7616 section 3.9.1 and RFC 2617 section 3.5.
TEST_F(DigestAuthTest, PublishedExamples)
{
    struct Case
    {
        const char *name;
        QString password;
        QString realm;
        QString nonce;
        QString cnonce;
        QString opaque;
        int algorithm;
        QString algorithmName;
        QString response;
    };
    const QString nonce7616 = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
    const QString cnonce7616 = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
    const QString opaque7616 = "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS";
    // The passwords differ in one letter, "of" in the RFC 7616 rows and "Of" in the RFC 2617 row.
    // The response hash depends on it, so they must not be made alike.
    const Case cases[] = {
        {"RFC 7616 MD5", "Circle of Life", "http-auth@example.org", nonce7616, cnonce7616,
         opaque7616, 0, "MD5", "8ca523f5e9506fed4657c9700eebdbec"},
        {"RFC 7616 SHA-256", "Circle of Life", "http-auth@example.org", nonce7616, cnonce7616,
         opaque7616, 2, "SHA-256",
         "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"},
        {"RFC 2617", "Circle Of Life", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
         "0a4f113b", "5ccc069c403ebaf9f0171e9517f40e41", 0, "MD5",
         "6629fae49393a05397450978507c4ef1"},
    };
    for (const Case &c : cases) {
        // Without this the source would still hold the request and challenge of the previous case.
        reset();
        set("username", "Mufasa");
        set("password", c.password);
        set("cnonce", c.cnonce);
        setAlgorithm(c.algorithm);
        sendRequest("http://www.example.org/dir/index.html");
        // The challenge supplies realm, nonce, qop (a list, as RFC 7616 sends it) and opaque.
        sendChallenge("WWW-Authenticate",
                      "Digest realm=\"" + c.realm +
                          "\", qop=\"auth, auth-int\", algorithm=" + c.algorithmName +
                          ", nonce=\"" + c.nonce + "\", opaque=\"" + c.opaque + "\"");
        // The whole text is compared, so the order of the fields and their quoting count too: qop,
        // nc and algorithm stand without quotes, and opaque comes last. From the offered list
        // "auth, auth-int" the node takes auth.
        EXPECT_EQ(value(), "Digest username=\"Mufasa\", realm=\"" + c.realm + "\", nonce=\"" +
                               c.nonce + "\", uri=\"/dir/index.html\", response=\"" + c.response +
                               "\", algorithm=" + c.algorithmName + ", cnonce=\"" + c.cnonce +
                               "\", qop=auth, nc=00000001, opaque=\"" + c.opaque + "\"")
            << c.name;
    }
}

TEST_F(DigestAuthTest, WithoutInputsOrQop)
{
    set("username", "u");
    set("password", "p");
    // The two colons enclose the empty realm.
    const QString ha1 = md5("u::p");
    const QString ha2 = md5("GET:/");
    // With no request the node assumes GET and "/". With no qop the response is the short form
    // HA1:nonce:HA2, here with an empty nonce between the colons, and the header has no cnonce,
    // qop, nc or opaque field.
    EXPECT_EQ(value(), "Digest username=\"u\", realm=\"\", nonce=\"\", uri=\"/\", response=\"" +
                           md5(ha1 + "::" + ha2) + "\", algorithm=MD5");
}

TEST_F(DigestAuthTest, ChallengesAreReadAsAuthParams)
{
    struct Case
    {
        const char *name;
        QString key;
        QString challenge;
        QString realm;
        QString nonce;
    };
    const Case cases[] = {
        {"lower-case key, realm with a blank", "www-authenticate",
         "Digest realm=\"api users\", nonce=\"abc\"", "api users", "abc"},
        {"escapes and token values", "WWW-Authenticate",
         "Digest realm=\"a \\\"b\\\\\", nonce=n0, stale=false", "a \"b\\", "n0"},
        {"the Digest challenge among others", "WWW-Authenticate",
         "Basic realm=\"basic\", Digest nonce=\"d\", realm=\"digest\"", "digest", "d"},
    };
    for (const Case &c : cases) {
        // The parser is called without a node here, on rows shaped like those sendChallenge posts.
        const QvCollection headers = rows({{"Server", "test"}, {c.key, c.challenge}});
        const QMap<QString, QString> parsed = parseWWWAuthenticate(&headers);
        EXPECT_EQ(parsed.value("realm"), c.realm) << c.name;
        EXPECT_EQ(parsed.value("nonce"), c.nonce) << c.name;
    }
    // Quoted values are escaped when written back.
    reset();
    sendChallenge("WWW-Authenticate", "Digest realm=\"a \\\"b\\\\\", nonce=n0");
    // The nonce arrived without quotes and leaves with them; the realm gets back the backslashes
    // that parsing removed.
    EXPECT_TRUE(value().contains("realm=\"a \\\"b\\\\\", nonce=\"n0\""));
}

TEST_F(DigestAuthTest, QopSessionsAndMethods)
{
    set("username", "u");
    set("password", "p");
    set("nonce", "n");
    set("realm", "r");
    set("qop", " AUTH ");
    // The fragment must not reach the uri, while the query and the escaped blank must:
    // "/a%20b/?x=1".
    auto request = sendRequest("http://h/a%20b/?x=1#frag", QvHttpMethod::Custom);
    // The blanks are trimmed before hashing, as the expected "REPORT:" shows. The qop " AUTH " is
    // trimmed as well but keeps its capitals, both in the hash and in the header.
    request->setCustomMethod(QStringLiteral(" REPORT "));
    const QString cnonce(32, QLatin1Char('c'));
    const QString ha1 = md5("u:r:p");
    EXPECT_EQ(value(),
              "Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/a%20b/?x=1\", "
              "response=\"" +
                  md5(ha1 + ":n:00000001:" + cnonce + ":AUTH:" + md5("REPORT:/a%20b/?x=1")) +
                  "\", algorithm=MD5, cnonce=\"" + cnonce + "\", qop=AUTH, nc=00000001");

    set("qop", "");
    setAlgorithm(1);
    // A session algorithm hashes HA1 once more with nonce and client nonce. That is why the header
    // still carries cnonce with an empty qop, while nc is left out: the server could not repeat
    // the calculation without it.
    const QString session = md5(ha1 + ":n:" + cnonce);
    EXPECT_EQ(value(), "Digest username=\"u\", realm=\"r\", nonce=\"n\", uri=\"/a%20b/?x=1\", "
                       "response=\"" +
                           md5(session + ":n:" + md5("REPORT:/a%20b/?x=1")) +
                           "\", algorithm=MD5-sess, cnonce=\"" + cnonce + "\"");

    setAlgorithm(4);
    const QString sha512256 = value();
    // SHA-512/256 yields 256 bits, thus 64 hex digits.
    EXPECT_TRUE(sha512256.contains(QRegularExpression("response=\"[0-9a-f]{64}\"")));
    EXPECT_TRUE(sha512256.contains("algorithm=SHA-512-256,") ||
                sha512256.endsWith("algorithm=SHA-512-256"));

    // A number outside those used above does not fail; the header then names MD5.
    setAlgorithm(9);
    EXPECT_TRUE(value().contains("algorithm=MD5"));
}

TEST_F(DigestAuthTest, AuthIntHashesTheBodyAsSent)
{
    set("qop", "auth-int");
    set("nonce", "n");
    const QString cnonce(32, QLatin1Char('c'));
    // User, realm and password are all empty, which leaves only the two colons.
    const QString ha1 = md5("::");
    // For auth-int the second hash also covers the body: method, uri and the body's own hash,
    // joined by colons.
    const auto expected = [&](const QString &method, const QByteArray &body) {
        const QString bodyHash =
            QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
        return md5(ha1 + ":n:00000001:" + cnonce + ":auth-int:" + md5(method + ":/p:" + bodyHash));
    };
    sendRequest("http://h/p", QvHttpMethod::Post,
                std::make_shared<DocumentPayload>(Document(DocumentLang::JSON,
                                                           QStringLiteral("{\"k\": \"\u00e9\"}"),
                                                           StringEncoding::utf8)));
    // The body must be hashed as the bytes of its encoding: the accented letter counts as C3 A9 in
    // UTF-8.
    EXPECT_TRUE(value().contains("response=\"" + expected("POST", "{\"k\": \"\xc3\xa9\"}") + "\""));

    reset();
    set("qop", "auth-int");
    set("nonce", "n");
    // Even auth-int needs no request: the node falls back to "/" here as well.
    EXPECT_TRUE(value().contains("uri=\"/\""));
    sendRequest("http://h/p");
    // A request without a body is hashed as one of zero bytes.
    EXPECT_TRUE(value().contains("response=\"" + expected("GET", "") + "\""));
}

TEST_F(DigestAuthTest, HashFunctions)
{
    // digestHash is the bare hash. The Sess variants give the same result as their plain forms,
    // because the extra session step belongs to the calculation of HA1.
    EXPECT_EQ(digestHash("abc", DigestAuthAlgo::MD5), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(digestHash("abc", DigestAuthAlgo::SHA256Sess),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // FIPS 180-4 SHA-512/256 of "abc".
    EXPECT_EQ(digestHash("abc", DigestAuthAlgo::SHA512256),
              "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23");
    // auth wins even when listed second, auth-int is taken only without it, and an unknown value
    // gives an empty string.
    EXPECT_EQ(chooseQop("auth-int, auth"), "auth");
    EXPECT_EQ(chooseQop("auth-int"), "auth-int");
    EXPECT_EQ(chooseQop("token"), "");
}
