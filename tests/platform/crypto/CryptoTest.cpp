/*
 * Checks hashing, HMAC, PBKDF2, AES-256-GCM, wiping and random draws, by known answers where they
 * exist and by properties where they do not. Digests and HMACs are table driven: each row of a
 * table becomes a test of its own, named after the row. The two GCM tests start from the same
 * vector, one confirming it in both directions and the other altering one input at a time. Random
 * output has no fixed answer, so its tests look at size, range and coverage, with enough draws
 * that a failure by chance is negligible.
 */
#include "platform/crypto/AesGcm.h"
#include "platform/crypto/Hash.h"
#include "platform/crypto/Random.h"
#include "platform/crypto/Wipe.h"

#include <gtest/gtest.h>

#include <set>

using namespace ulvo;

namespace {

// fromHex skips characters that are not hex digits, so a typo in a vector does not fail here but
// shows up later as a wrong length or a mismatch.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits and underscores. The input is read up to its terminating zero, so it cannot
// contain a zero byte.
struct DigestCase
{
    const char *name;
    HashAlgorithm algorithm;
    const char *input;
    const char *expected;
};

// FIPS 180-4 / FIPS 202 "abc" vectors, plus the empty message where implementations are most
// likely to trip over a null buffer.
const DigestCase kDigests[] = {
    {"md5", HashAlgorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"sha1", HashAlgorithm::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha224", HashAlgorithm::Sha224, "abc",
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"sha256", HashAlgorithm::Sha256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256_empty", HashAlgorithm::Sha256, "",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha384", HashAlgorithm::Sha384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c8"
     "25a7"},
    {"sha512", HashAlgorithm::Sha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha3_224", HashAlgorithm::Sha3_224, "abc",
     "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
    {"sha3_256", HashAlgorithm::Sha3_256, "abc",
     "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {"sha3_384", HashAlgorithm::Sha3_384, "abc",
     "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf2283"
     "76d25"},
    {"sha3_512", HashAlgorithm::Sha3_512, "abc",
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3"
     "934057340b4cf408d5a56592f8274eec53f0"},
    {"sha512_256", HashAlgorithm::Sha512_256, "abc",
     "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for the parameter
// instead of a dump of the struct's bytes.
void PrintTo(const DigestCase &c, std::ostream *os)
{
    *os << c.name;
}

class DigestTest : public testing::TestWithParam<DigestCase>
{
};

// Both sides are compared as lower-case hex, which keeps a mismatch readable. The length check
// ties digestLength() to what hash() really returns, for example 28 bytes for sha224.
TEST_P(DigestTest, MatchesPublishedVector)
{
    const DigestCase &c = GetParam();
    const CryptoResult result = hash(c.algorithm, QByteArrayView(c.input));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes.toHex(), QByteArray(c.expected));
    EXPECT_EQ(result.bytes.size(), digestLength(c.algorithm));
}

// The last argument replaces GoogleTest's default numbering, so a test can be picked by algorithm
// and adding a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Crypto, DigestTest, testing::ValuesIn(kDigests),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HasherTest, PiecesGiveTheOneShotDigestAndFinishIsFinal)
{
    // Uneven pieces, an empty one among them, across a text longer than a digest block.
    const QByteArray text = QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(9);
    // The text is 45 * 9 = 405 bytes, fed as 7, 0, 200 and 198. SHA-512/256 works in blocks of 128
    // bytes, so the pieces start and end inside blocks and the hasher has to carry a partial block
    // from one update to the next.
    Hasher hasher(HashAlgorithm::Sha512_256);
    hasher.update(QByteArrayView(text).first(7));
    hasher.update(QByteArrayView());
    hasher.update(QByteArrayView(text).sliced(7, 200));
    hasher.update(QByteArrayView(text).sliced(207));
    const CryptoResult pieces = hasher.finish();
    ASSERT_TRUE(pieces.ok());
    EXPECT_EQ(pieces.bytes, hash(HashAlgorithm::Sha512_256, text).bytes);

    // Updating a finished hasher is tolerated at the call; the misuse is reported by the second
    // finish(), not by a digest of the extra bytes.
    hasher.update("more");
    EXPECT_FALSE(hasher.finish().ok());
}

// The same naming rule holds as for DigestCase. Key and data are both read up to their terminating
// zero.
struct HmacCase
{
    const char *name;
    HashAlgorithm algorithm;
    const char *key;
    const char *data;
    const char *expected;
};

// RFC 2104 / RFC 4231 test case 2, and the empty key that Hash nodes allow.
const HmacCase kHmacs[] = {
    {"md5", HashAlgorithm::Md5, "Jefe", "what do ya want for nothing?",
     "750c783e6ab0b503eaa86e310a5db738"},
    {"sha1", HashAlgorithm::Sha1, "Jefe", "what do ya want for nothing?",
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"sha256", HashAlgorithm::Sha256, "Jefe", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"sha384", HashAlgorithm::Sha384, "Jefe", "what do ya want for nothing?",
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab2"
     "1649"},
    {"sha512", HashAlgorithm::Sha512, "Jefe", "what do ya want for nothing?",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0"
     "e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"sha256_empty_key_and_data", HashAlgorithm::Sha256, "", "",
     "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
};

void PrintTo(const HmacCase &c, std::ostream *os)
{
    *os << c.name;
}

class HmacTest : public testing::TestWithParam<HmacCase>
{
};

TEST_P(HmacTest, MatchesPublishedVector)
{
    const HmacCase &c = GetParam();
    const CryptoResult result = hmac(c.algorithm, QByteArrayView(c.key), QByteArrayView(c.data));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.bytes.toHex(), QByteArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Crypto, HmacTest, testing::ValuesIn(kHmacs),
                         [](const auto &info) { return std::string(info.param.name); });

// 64 bytes are two SHA-256 outputs of 32 bytes, so this also covers the block counter that sets
// the second half apart from the first. A single iteration leaves the repeated rounds untested.
TEST(Pbkdf2Test, HmacSha256MatchesRfc7914Vector)
{
    const CryptoResult key = pbkdf2(HashAlgorithm::Sha256, "passwd", "salt", 1, 64);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key.bytes.toHex(), QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d"
                                            "57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
                                            "0bd509112041d3a19783"));
}

// Each call spoils one argument and keeps the other valid, so the refusal can only come from the
// iteration count in the first and the key length in the second.
TEST(Pbkdf2Test, RefusesZeroIterationsAndEmptyKeys)
{
    EXPECT_EQ(pbkdf2(HashAlgorithm::Sha256, "pw", "salt", 0, 32).error, CryptoError::InvalidInput);
    EXPECT_EQ(pbkdf2(HashAlgorithm::Sha256, "pw", "salt", 1, 0).error, CryptoError::InvalidInput);
}

// GCM specification (McGrew/Viega), test case 17: AES-256 with a 64-bit IV and additional data.
// The short IV takes GCM's GHASH path for the pre-counter block, the one stored documents use.
struct GcmCase17
{
    // The sizes matter to the tests below: a 32-byte key, an 8-byte IV, 20 bytes of additional
    // data and a 16-byte tag. The plaintext is 60 bytes, three full AES blocks and 12 bytes more,
    // so a partial last block is covered as well.
    QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    QByteArray iv = hex("cafebabefacedbad");
    QByteArray aad = hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    QByteArray plaintext = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                               "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39");
    QByteArray ciphertext = hex("c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
                                "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f");
    QByteArray tag = hex("3a337dbf46a792c45e454913fe2ea8f2");
};

TEST(AesGcmTest, SealsGcmTestCase17WithA64BitIv)
{
    const GcmCase17 v;
    const CryptoResult sealed = aes256gcm::seal(v.key, v.iv, v.plaintext, v.aad);
    ASSERT_TRUE(sealed.ok());
    // seal() returns the ciphertext with the tag appended, 60 + 16 = 76 bytes, and open() takes
    // the same layout. The IV is not part of it, so the caller has to keep it.
    EXPECT_EQ(sealed.bytes.toHex(), (v.ciphertext + v.tag).toHex());

    const CryptoResult opened = aes256gcm::open(v.key, v.iv, v.ciphertext + v.tag, v.aad);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.bytes, v.plaintext);
}

// Separates two kinds of refusal: well-formed input that fails the tag check gives
// AuthenticationFailed, while input of an unusable size gives InvalidInput.
TEST(AesGcmTest, OpenRefusesAlteredInputWithoutReturningPlaintext)
{
    const GcmCase17 v;
    const QByteArray good = v.ciphertext + v.tag;
    // The copy shares its bytes with good until the write through operator[] detaches it, so good
    // stays intact for the other rows.
    QByteArray flippedCipher = good;
    flippedCipher[0] = char(flippedCipher[0] ^ 0x01);
    QByteArray flippedTag = good;
    flippedTag[good.size() - 1] = char(flippedTag[good.size() - 1] ^ 0x80);
    QByteArray otherIv = v.iv;
    otherIv[7] = char(otherIv[7] ^ 0x01);

    struct Row
    {
        const char *name;
        CryptoResult result;
        CryptoError expected;
    };
    // The 15-byte row is one byte short of a tag, so there is nothing to authenticate. The 16-byte
    // key would suit AES-128 but is refused here, where 32 bytes are required.
    const Row rows[] = {
        {"altered ciphertext", aes256gcm::open(v.key, v.iv, flippedCipher, v.aad),
         CryptoError::AuthenticationFailed},
        {"altered tag", aes256gcm::open(v.key, v.iv, flippedTag, v.aad),
         CryptoError::AuthenticationFailed},
        {"other iv", aes256gcm::open(v.key, otherIv, good, v.aad),
         CryptoError::AuthenticationFailed},
        {"missing aad", aes256gcm::open(v.key, v.iv, good), CryptoError::AuthenticationFailed},
        {"shorter than a tag", aes256gcm::open(v.key, v.iv, v.tag.first(15), v.aad),
         CryptoError::InvalidInput},
        {"short key", aes256gcm::open(v.key.first(16), v.iv, good, v.aad),
         CryptoError::InvalidInput},
        {"empty iv", aes256gcm::open(v.key, QByteArray(), good, v.aad), CryptoError::InvalidInput},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result.error, row.expected);
        // A refusal must hand back no bytes at all, so a caller that overlooks the error cannot go
        // on with unverified plaintext.
        EXPECT_TRUE(row.result.bytes.isEmpty());
    }
}

TEST(WipeTest, OverwritesInPlaceUnlessKept)
{
    // The bytes are overwritten where they lie, not merely released.
    QByteArray secret("unverified plaintext");
    // constData() does not detach, so this points at the very buffer the guard is going to
    // overwrite.
    const char *const storage = secret.constData();
    const qsizetype size = secret.size();
    {
        // The guard acts when it is destroyed, so the inner braces are needed to make that happen
        // before the checks that follow.
        WipeUnlessKept guard(secret);
    }
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(QByteArray(storage, size), QByteArray(size, '\0'));

    QByteArray kept("verified");
    {
        WipeUnlessKept guard(kept);
        guard.keep();
    }
    EXPECT_EQ(kept, "verified");

    // Another array sharing the bytes keeps its own copy.
    QByteArray original("shared secret");
    // The assignment only shares the buffer. Overwriting it in place without detaching first would
    // blank the original too.
    QByteArray copy = original;
    wipe(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(original, "shared secret");
}

TEST(RandomTest, DrawsFreshBytesAndBoundedNumbers)
{
    const CryptoResult a = randomBytes(32);
    const CryptoResult b = randomBytes(32);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.bytes.size(), 32);
    // Two equal draws of 32 bytes have a chance of 1 in 2^256, so equality means that the
    // generator repeats itself.
    EXPECT_NE(a.bytes, b.bytes);
    EXPECT_TRUE(randomBytes(0).ok());

    // No number lies below 0, so a bound of 0 gives an empty optional, while a bound of 1 leaves 0
    // as the only answer.
    EXPECT_FALSE(randomBelow(0).has_value());
    EXPECT_EQ(randomBelow(1), 0u);
    // Collects the distinct values. With all seven equally likely, 2000 draws practically cannot
    // miss one, so a smaller set means that a value is unreachable.
    std::set<quint32> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::optional<quint32> n = randomBelow(7);
        ASSERT_TRUE(n.has_value());
        ASSERT_LT(*n, 7u);
        seen.insert(*n);
    }
    EXPECT_EQ(seen.size(), 7u);

    // A bound above 2^63 exercises the rejection of the biased low words.
    const quint64 wide = (quint64(3) << 62) + 1;
    EXPECT_FALSE(randomBelow64(0).has_value());
    EXPECT_EQ(randomBelow64(1), 0u);
    // The bound is 3 * 2^62 + 1, so about a third of the range lies at or above 2^63. Missing it
    // in 200 fair draws has a chance of about (2/3)^200, so a miss points to a lost top bit.
    bool sawHighHalf = false;
    for (int i = 0; i < 200; ++i) {
        const std::optional<quint64> n = randomBelow64(wide);
        ASSERT_TRUE(n.has_value());
        ASSERT_LT(*n, wide);
        sawHighHalf = sawHighHalf || *n >= (quint64(1) << 63);
    }
    EXPECT_TRUE(sawHighHalf);
}

TEST(RandomTest, AlphanumericBytesUseEveryCharacterOfTheAlphabetAndNothingElse)
{
    const QByteArray alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // A length of 0 succeeds with an empty array, whereas a negative length gives no value at all;
    // the optional keeps the two apart.
    EXPECT_EQ(randomAlphanumericBytes(0), QByteArray());
    EXPECT_FALSE(randomAlphanumericBytes(-1).has_value());

    // 62 characters at 100 expected occurrences each make it practically certain that every one
    // turns up.
    const std::optional<QByteArray> bytes = randomAlphanumericBytes(62 * 100);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 62 * 100);
    // The set drops duplicates and sorts by character code. The alphabet above is written in that
    // same order, digits, capitals, then small letters, so one comparison finds both missing and
    // foreign characters.
    std::set<char> seen(bytes->begin(), bytes->end());
    EXPECT_EQ(QByteArray(std::string(seen.begin(), seen.end()).c_str()), alphabet);
    EXPECT_NE(randomAlphanumericBytes(32), randomAlphanumericBytes(32));
}

} // namespace
