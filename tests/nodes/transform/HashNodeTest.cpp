/*
 * Checks hashing at two levels: the free functions hashDigestText and hashHmacText against fixed
 * values, then a whole node run, where a feed posts a document, the node hashes its text and the
 * posted result is read back. HashBench serves the second level; a test configures it, posts
 * through feed and then executes the node, clearing the message bus between documents. The last
 * test follows the secret key through its stored form, which depends on the project's encryption
 * option and on the cipher having its secret. Its steps share one project, node and cipher, so
 * their order matters.
 */
#include "nodes/transform/HashNode.h"
#include "../../core/TestSecureValueCipher.h"
#include "../NodeTestSupport.h"
#include "graph/NodeError.h"
#include "nodes/transform/TransformNodeKinds.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The expected MACs further down hold for this message together with the key "Jefe".
const QString kJefeText = QStringLiteral("what do ya want for nothing?");

// A Hash node fed one document in a project of its own.
struct HashBench
{
    // Members initialize in declaration order: the node is added to the project and the feed is
    // linked to the node's first port, so these three can't be reordered.
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<HashNode> node = addNode<HashNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));

    // Changes these four settings and writes the whole record back. The key defaults to empty, so
    // a call without one clears a key set earlier.
    void configure(HashAglorithm algorithm, EncodingMode mode, bool uppercase,
                   const QString &key = {})
    {
        HashPropertyWrapper settings = node->hashProperty()->value();
        settings.algorithm = algorithm;
        settings.encodingMode = mode;
        settings.uppercase = uppercase;
        settings.setSecretKey(key);
        node->hashProperty()->setValue(settings);
    }
    // Executes the node directly, without a runner. When nothing was posted the result is a marker
    // text that no digest or MAC can equal, so the comparison fails visibly instead of reading an
    // absent document.
    QString run()
    {
        const auto posted = postedDocument(node->execute(*project, nullptr));
        return posted ? posted->data().body : QStringLiteral("<nothing posted>");
    }
};

} // namespace

// Hex follows the uppercase switch, while Base64 and URLEncoded are made from the lower-case hex
// text and ignore it. That is why SHA256 of "abc" with the switch on is upper case under Hex but
// lower case under URLEncoded.
TEST(HashNodeTest, DigestsInEveryOutputForm)
{
    struct Case
    {
        QString text;
        HashAglorithm algorithm;
        EncodingMode mode;
        bool uppercase;
        const char *expected;
    };
    const Case cases[] = {
        {"", HashAglorithm::MD5, EncodingMode::Hex, false, "d41d8cd98f00b204e9800998ecf8427e"},
        {"", HashAglorithm::MD5, EncodingMode::Hex, true, "D41D8CD98F00B204E9800998ECF8427E"},
        // Base64 of the hexadecimal text, whatever the case switch says.
        {"", HashAglorithm::MD5, EncodingMode::Base64, true,
         "ZDQxZDhjZDk4ZjAwYjIwNGU5ODAwOTk4ZWNmODQyN2U="},
        {"abc", HashAglorithm::SHA256, EncodingMode::Hex, false,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abc", HashAglorithm::SHA256, EncodingMode::Hex, true,
         "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"abc", HashAglorithm::SHA256, EncodingMode::Base64, false,
         "YmE3ODE2YmY4ZjAxY2ZlYTQxNDE0MGRlNWRhZTIyMjNiMDAzNjFhMzk2MTc3YTljYjQxMGZmNjFmMjAwMTVhZA="
         "="},
        {"abc", HashAglorithm::SHA256, EncodingMode::URLEncoded, true,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abc", HashAglorithm::SHA1, EncodingMode::Hex, false,
         "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // An empty result is unequal to every expected text, so a refusal to hash fails here too.
        EXPECT_EQ(hashDigestText(c.text, c.algorithm, c.mode, c.uppercase), c.expected);
    }
    // Base64 lengths for the raw algorithm values 0 to 5. The encoded input is the hex text, so
    // MD5's 16 bytes become 32 digits and then 44 characters (11 groups of four); the last entry
    // has 128 digits, 43 groups and 172 characters. Stored records keep the algorithm as such a
    // number, so the enum's order must not change.
    const int lengths[] = {44, 56, 76, 88, 128, 172};
    for (int raw = 0; raw <= 5; ++raw)
        EXPECT_EQ(hashDigestText("x", HashAglorithm(raw), EncodingMode::Base64, false)->size(),
                  lengths[raw]);
    // A keyed algorithm gives no result here rather than a digest made without its key.
    EXPECT_FALSE(hashDigestText("x", HashAglorithm::HMACMD5, EncodingMode::Hex, false));
}

// Unlike the plain digests, Base64 here encodes the raw bytes of the MAC and not its hex text:
// HMACMD5 gives 16 bytes starting 75 0c 78, which become "dQx4" and 24 characters in all.
TEST(HashNodeTest, HmacsOfTheRfcTestCase)
{
    // RFC 2202 and RFC 4231, test case 2.
    struct Case
    {
        HashAglorithm algorithm;
        const char *hex;
        const char *base64;
    };
    const Case cases[] = {
        {HashAglorithm::HMACMD5, "750c783e6ab0b503eaa86e310a5db738", "dQx4PmqwtQPqqG4xCl23OA=="},
        {HashAglorithm::HMACSHA1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
         "7/zfauXrL6LSdBbV8YTfnCWafHk="},
        {HashAglorithm::HMACSHA256,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM="},
        {HashAglorithm::HMACSHA385,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239"
         "ecfab21649",
         "r0XS43ZIQDFhf3jStYprG5x+9GT1oBtH5C7Dc2MiRF6OIkDKXmnix4syOez6shZJ"},
        {HashAglorithm::HMACSHA512,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f"
         "65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737",
         "Fkt6e/z4GeLjlfvnO1bgo4e9ZCIugx/"
         "WECcM1+olBVSXWL91wFqZSm0DT2X48Ob9yuqxo01Ka0tjbgcKOLznNw=="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(hashHmacText(kJefeText, c.algorithm, "Jefe", EncodingMode::Hex, false), c.hex);
        EXPECT_EQ(hashHmacText(kJefeText, c.algorithm, "Jefe", EncodingMode::Hex, true),
                  QString(c.hex).toUpper());
        // The uppercase switch is on here as well and must not touch the result, since changing
        // the case of Base64 changes the bytes it stands for.
        EXPECT_EQ(hashHmacText(kJefeText, c.algorithm, "Jefe", EncodingMode::Base64, true),
                  c.base64);
    }
    EXPECT_EQ(hashHmacText("", HashAglorithm::HMACSHA256, "", EncodingMode::Hex, false),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad")
        << "an empty key still gives a MAC";
    // The mirror of the digest function's refusal: an unkeyed algorithm gives no MAC even when a
    // key is supplied.
    EXPECT_FALSE(hashHmacText("x", HashAglorithm::SHA256, "k", EncodingMode::Hex, false));
}

// The hash covers the text with the document's own line endings and encoding applied, not the body
// as it was given. Each case gets that text from DocumentPayload, checks it, and expects the node
// to post the digest of the same text.
TEST(HashNodeTest, RunHashesTheDocumentTextAsItLeavesTheDocument)
{
    HashBench bench;
    EXPECT_TRUE(HashBench().node->execute(*HashBench().project, nullptr).messages.isEmpty());

    struct Case
    {
        const char *name;
        QString body;
        DocumentLineEnding lineEnding;
        StringEncoding encoding;
        // Null when the converted text isn't fixed and just has to differ from the body.
        QString hashed;
    };
    const Case cases[] = {
        {"CRLF body of an LF document", "a\r\nb\r\n", DocumentLineEnding::LF, StringEncoding::utf8,
         "a\nb\n"},
        {"LF body of a CRLF document", "a\nb", DocumentLineEnding::CRLF, StringEncoding::utf8,
         "a\r\nb"},
        // Whatever substitute the converter writes, never the UTF-8 bytes of "é".
        {"lossy ASCII", QStringLiteral("é"), DocumentLineEnding::LF, StringEncoding::ascii, {}},
        {"UTF-16 hashed as UTF-8", QStringLiteral("é"), DocumentLineEnding::LF,
         StringEncoding::unicode, QStringLiteral("é")},
    };
    bench.configure(HashAglorithm::SHA256, EncodingMode::Hex, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the document and the result of the previous case, so that neither can be taken for
        // this one's.
        bench.project->messageBus().clear();
        Document document = textDocument(c.body, DocumentLang::JSON);
        document.lineEnding = c.lineEnding;
        document.encoding = c.encoding;
        bench.feed->postDocument(*bench.project, document);
        const QString hashed = DocumentPayload(document).documentText();
        // Tests for null, not for empty: QString keeps a default-constructed text apart from "",
        // so a case could still expect an empty text.
        if (c.hashed.isNull())
            EXPECT_NE(hashed, c.body);
        else
            EXPECT_EQ(hashed, c.hashed);
        EXPECT_EQ(bench.run(),
                  hashDigestText(hashed, HashAglorithm::SHA256, EncodingMode::Hex, false));
    }
    bench.project->messageBus().clear();
    // A digest is plain text whatever went in, so the input's HTML language must not carry over to
    // the posted document.
    bench.feed->postDocument(*bench.project, textDocument("x", DocumentLang::HTML));
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().language, DocumentLang::Text);
}

// The hashed text may itself be a secret, so the error names the operation and leaves its input
// out.
TEST(HashNodeTest, FailureMessageNeverQuotesTheHashedText)
{
    HashBench bench;
    // Percent-encoding has no HMAC form: the hashing fails.
    bench.configure(HashAglorithm::HMACSHA256, EncodingMode::URLEncoded, false, "k");
    bench.feed->postDocument(*bench.project, textDocument("password=hunter2"));
    try {
        bench.node->execute(*bench.project, nullptr);
        FAIL() << "expected a NodeError";
    } catch (const NodeError &error) {
        EXPECT_EQ(error.level, ErrorLevel::Warning);
        EXPECT_TRUE(error.message.startsWith("Error while hashing string"));
        EXPECT_FALSE(error.message.contains("hunter2"));
    }
}

// Follows one key through its stored forms: sealed in an ordinary project, kept as Base64 when the
// whole file is encrypted, and taken over from an older record that held it as plain text.
TEST(HashNodeTest, SecretKeyIsSealedInTheFileAndOldPlainKeysStillRead)
{
    registerTransformNodeKinds();
    InstalledTestCipher cipher;
    auto project = std::make_shared<Project>();
    auto node = addNode<HashNode>(*project);
    HashPropertyWrapper settings = node->hashProperty()->value();
    settings.algorithm = HashAglorithm::HMACSHA256;
    // The spaces at both ends belong to the key. Trimming them would change the MAC, so they must
    // come back from the file unchanged.
    settings.setSecretKey(QStringLiteral(" s3cret-key "));
    node->hashProperty()->setValue(settings);

    EXPECT_FALSE(node->hashProperty()->encodedValue()->contains("s3cret"));
    auto restored = roundTrip(*project);
    ASSERT_TRUE(restored);
    auto restoredNode = std::dynamic_pointer_cast<HashNode>(restored->node(node->id()));
    ASSERT_TRUE(restoredNode);
    EXPECT_EQ(restoredNode->hashProperty()->value().secretKey(), " s3cret-key ");
    EXPECT_EQ(restoredNode->hashProperty()->value().algorithm, HashAglorithm::HMACSHA256);

    // A whole-file encrypted project keeps the key plain inside the encrypted file.
    project->options()->setBool(true, QStringLiteral("project.options.storeEncrypted"));
    // Called after the option is set, since this is where the property is given the project and
    // with it the choice between sealing and plain storage.
    node->hashProperty()->prepareForSave(*project);
    EXPECT_TRUE(node->hashProperty()->encodedValue()->contains(
        QString::fromLatin1(QByteArray(" s3cret-key ").toBase64())));

    // An older record holds the key directly in secretKey and the algorithm as its raw number,
    // where 8 reads as HMACSHA256. Reading moves the key into the options and marks it secure
    // there.
    HashProperty old;
    old.setEncodedValue(
        QStringLiteral(R"({"algorithm":8,"secretKey":"Jefe","encodingMode":1,"uppercase":false})"));
    EXPECT_EQ(old.value().secretKey(), "Jefe");
    EXPECT_EQ(old.value().algorithm, HashAglorithm::HMACSHA256);
    EXPECT_TRUE(old.value().options->isSecure(HashPropertyWrapper::secretKeyOption));

    // Both records are refused whole, one for its algorithm number 11 and the other for lacking
    // encodingMode. One property can serve for both because a refused record leaves the value
    // alone; otherwise the second would have replaced MD5 with algorithm 1.
    HashProperty refused;
    for (const char *stored :
         {R"({"algorithm":11,"secretKey":"","encodingMode":0,"uppercase":false})",
          R"({"algorithm":1,"secretKey":"","uppercase":false})"}) {
        refused.setEncodedValue(QString::fromUtf8(stored));
        EXPECT_EQ(refused.value().algorithm, HashAglorithm::MD5) << stored;
    }

    // Without a secret an edited key cannot be sealed, so the project is not written at all.
    cipher.cipher->secretAvailable = false;
    HashPropertyWrapper edited = node->hashProperty()->value();
    edited.setSecretKey(QStringLiteral("n3w-key"));
    // Switched back before saving: with storeEncrypted on, the key would stay plain inside the
    // encrypted file and need no sealing, so the missing secret would not matter.
    project->options()->setBool(false, QStringLiteral("project.options.storeEncrypted"));
    EXPECT_FALSE(makeFileEntry(*project).ok());
}
