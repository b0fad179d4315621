#include "documents/DocumentCipher.h"

#include "IndependentCipher.h"

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

TEST(DocumentCipherTest, RoundTripsAndSizesBlobs)
{
    struct Row
    {
        const char *name;
        QByteArray plaintext;
        QString secret;
    };
    const Row rows[] = {
        {"empty plaintext", QByteArray(), QStringLiteral("Ab3#xY9!kL0@pQ7%zR2^")},
        {"empty secret", QByteArray("value"), QString()},
        {"non-ascii secret", QByteArray("{\"a\":1}"), QStringLiteral("pässwörd ✓ 🔑")},
        {"larger than a block", QByteArray(70000, 'x'), QStringLiteral("secret")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CryptoResult blob = encrypt(row.plaintext, row.secret);
        ASSERT_TRUE(blob.ok());
        EXPECT_EQ(blob.bytes.size(), row.plaintext.size() + 24);
        const CryptoResult back = decrypt(blob.bytes, row.secret);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back.bytes, row.plaintext);
    }
}

TEST(DocumentCipherTest, SamePlaintextTwiceGivesDifferentBlobs)
{
    const CryptoResult a = encrypt("same", QStringLiteral("s"));
    const CryptoResult b = encrypt("same", QStringLiteral("s"));
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.bytes.first(8), b.bytes.first(8));
    EXPECT_NE(a.bytes, b.bytes);
}

TEST(DocumentCipherTest, RefusesWrongSecretsAndDamagedBlobs)
{
    const QString secret = QStringLiteral("Secret");
    const QByteArray blob = encrypt("sixteen bytes!!!", secret).bytes;
    ASSERT_EQ(blob.size(), 40);
    auto flipped = [&](qsizetype at) {
        QByteArray copy = blob;
        copy[at] = char(copy[at] ^ 0x01);
        return copy;
    };

    struct Row
    {
        const char *name;
        QByteArray blob;
        QString secret;
        CryptoError expected;
    };
    const Row rows[] = {
        {"other letter case", blob, QStringLiteral("secret"), CryptoError::AuthenticationFailed},
        {"trailing blank", blob, QStringLiteral("Secret "), CryptoError::AuthenticationFailed},
        {"empty secret", blob, QString(), CryptoError::AuthenticationFailed},
        {"salt byte changed", flipped(0), secret, CryptoError::AuthenticationFailed},
        {"ciphertext byte changed", flipped(8), secret, CryptoError::AuthenticationFailed},
        {"tag byte changed", flipped(39), secret, CryptoError::AuthenticationFailed},
        {"tag cut short", blob.first(39), secret, CryptoError::AuthenticationFailed},
        {"ciphertext dropped", blob.first(8) + blob.last(16), secret,
         CryptoError::AuthenticationFailed},
        {"no room for a tag", blob.first(23), secret, CryptoError::InvalidInput},
        {"shorter than the salt", blob.first(5), secret, CryptoError::InvalidInput},
        {"empty", QByteArray(), secret, CryptoError::InvalidInput},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CryptoResult result = decrypt(row.blob, row.secret);
        EXPECT_EQ(result.error, row.expected);
        EXPECT_TRUE(result.bytes.isEmpty());
    }
}

TEST(DocumentCipherTest, DerivesPbkdf2Sha256KeysFromUtf8)
{
    const std::optional<QByteArray> key = deriveKey(QStringLiteral("password"), "salt");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->toHex(),
              QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));

    // A lone surrogate has no UTF-8 form; deriving from a lossy conversion would silently make a
    // key that no other implementation could reproduce.
    EXPECT_FALSE(deriveKey(QString(QChar(0xD800)), "salt").has_value());
}

TEST(DocumentCipherTest, IndependentImplementationReadsOurBlobs)
{
    const QString secret = QStringLiteral("k3y-Ω");
    const QByteArray plaintext("{\"project\":\"body\"}");
    const CryptoResult blob = encrypt(plaintext, secret);
    ASSERT_TRUE(blob.ok());

    const IndependentResult theirs = runIndependent("decrypt", secret, blob.bytes);
    ASSERT_EQ(theirs.exitCode, 0);
    EXPECT_EQ(theirs.bytes, plaintext);
    EXPECT_EQ(runIndependent("decrypt", QStringLiteral("other"), blob.bytes).exitCode, 2);
}

TEST(DocumentCipherTest, ReadsBlobsOfAnIndependentImplementation)
{
    const QString secret = QStringLiteral("k3y-Ω");
    const QByteArray plaintext("secure value ✓");
    const IndependentResult theirs = runIndependent("encrypt", secret, plaintext);
    ASSERT_EQ(theirs.exitCode, 0);
    ASSERT_EQ(theirs.bytes.size(), plaintext.size() + 24);

    const CryptoResult ours = decrypt(theirs.bytes, secret);
    ASSERT_TRUE(ours.ok());
    EXPECT_EQ(ours.bytes, plaintext);
}

} // namespace
