/*
 * Pins down how StringEncoding maps numbers to IANA names, converts text and guesses the encoding
 * of bytes. decode, and encode with false, are strict and give an empty optional when anything
 * does not fit, while encode with true and decodeLossy put a substitute in its place. An encoding
 * that is not known converts nothing, even when loss is allowed. Detection may also end without an
 * answer, which is an empty optional too.
 */
#include "platform/encoding/StringEncoding.h"

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

// Puts the mark FF FE before the text's UTF-16 units: "hi" becomes FF FE 68 00 69 00. The units
// are copied in the machine's own byte order, which agrees with this mark on a little-endian
// machine. The size is doubled because QString counts units of two bytes.
QByteArray utf16WithBom(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

TEST(StringEncodingTest, NumbersAndNamesMapBothWays)
{
    struct Case
    {
        quint64 number;
        const char *ianaName;
    };
    for (const Case &c :
         {Case{4, "utf-8"}, Case{1, "us-ascii"}, Case{5, "iso-8859-1"}, Case{10, "utf-16"},
          Case{12, "windows-1252"}, Case{30, "macintosh"}, Case{0x90000100, "utf-16be"},
          Case{0x94000100, "utf-16le"}, Case{0x8c000100, "utf-32"}, Case{0x80000632, "gb18030"},
          Case{0x80000A02, "koi8-r"}}) {
        SCOPED_TRACE(c.ianaName);
        const StringEncoding encoding(c.number);
        EXPECT_TRUE(encoding.isKnown());
        EXPECT_EQ(encoding.ianaName(), QString::fromLatin1(c.ianaName));
        // Together with the check above this is a full round trip: the number gives the name, and
        // the name gives back an equal encoding.
        EXPECT_EQ(StringEncoding::fromIanaName(QString::fromLatin1(c.ianaName)), encoding);
    }
    // Aliases and case do not matter.
    EXPECT_EQ(StringEncoding::fromIanaName("UTF8"), StringEncoding::utf8);
    // Spaces around a name are ignored along with its case.
    EXPECT_EQ(StringEncoding::fromIanaName(" Latin1 "), StringEncoding::isoLatin1);
    EXPECT_EQ(StringEncoding::fromIanaName("cp1252"), StringEncoding::windowsCP1252);
    // Every entry's own name leads back to it.
    for (const StringEncoding encoding : StringEncoding::knownEncodings())
        EXPECT_EQ(StringEncoding::fromIanaName(*encoding.ianaName()), encoding)
            << encoding.displayName().toStdString();
}

TEST(StringEncodingTest, UnknownNamesAndNumbers)
{
    // Only surrounding spaces are forgiven. Quotes, or more text after a valid name, make the
    // whole name unknown, so a caller has to cut a charset out of its header first.
    for (const char *name : {"", "no-such-charset", "\"utf-8\"", "utf-8 x"})
        EXPECT_EQ(StringEncoding::fromIanaName(QString::fromLatin1(name)), StringEncoding::invalid)
            << name;

    // The number needs more than 32 bits, so getting it back from rawValue shows that an unknown
    // encoding keeps its number whole and is not turned into invalid.
    const StringEncoding unknown(0x1234567890ULL);
    EXPECT_FALSE(unknown.isKnown());
    EXPECT_EQ(unknown.rawValue(), 0x1234567890ULL);
    EXPECT_FALSE(unknown.ianaName().has_value());
    EXPECT_FALSE(unknown.decode("abc").has_value());
    EXPECT_FALSE(unknown.encode("abc", true).has_value());
    EXPECT_FALSE(StringEncoding::invalid.decode("abc").has_value());
}

TEST(StringEncodingTest, UnicodeFamily)
{
    for (const StringEncoding e :
         {StringEncoding::utf8, StringEncoding::unicode, StringEncoding::utf16BigEndian,
          StringEncoding::utf16LittleEndian, StringEncoding::utf32, StringEncoding::utf32BigEndian,
          StringEncoding::utf32LittleEndian})
        EXPECT_TRUE(e.isUnicode()) << e.displayName().toStdString();
    // ASCII does not count as Unicode, although its bytes are also valid UTF-8.
    for (const StringEncoding e :
         {StringEncoding::ascii, StringEncoding::isoLatin1, StringEncoding::windowsCP1252,
          StringEncoding(0x84000100) /* UTF-7 */, StringEncoding::invalid})
        EXPECT_FALSE(e.isUnicode()) << e.displayName().toStdString();
}

TEST(StringEncodingTest, ConversionIsStrictOneWayAndLossyOnRequest)
{
    // Latin, Greek and a check mark together fit none of the single-byte encodings tested here, so
    // a strict conversion to ASCII has to fail further down.
    const QString text = QStringLiteral("Grüße, Ωμέγα ✓");
    for (const StringEncoding e : {StringEncoding::utf8, StringEncoding::unicode,
                                   StringEncoding::utf16BigEndian, StringEncoding::utf32}) {
        const auto bytes = e.encode(text, false);
        ASSERT_TRUE(bytes.has_value()) << e.displayName().toStdString();
        // The result must equal the text exactly, so a byte order mark that encoding may have
        // written must not come back as a character.
        EXPECT_EQ(e.decode(*bytes), text) << e.displayName().toStdString();
    }
    // UTF-16 with a byte order mark reads either byte order and leaves the mark out.
    EXPECT_EQ(StringEncoding::unicode.decode(utf16WithBom("hi")), "hi");

    EXPECT_FALSE(StringEncoding::ascii.encode(text, false).has_value());
    // The substitute stands for a character and not for a byte: "é" takes two bytes in UTF-8 but
    // gives a single "?".
    EXPECT_EQ(StringEncoding::ascii.encode("é-x", true), QByteArray("?-x"));
    EXPECT_EQ(StringEncoding::isoLatin1.encode("é✓", true), QByteArray("\xE9?"));
    // Windows-1252 has the euro sign at 0x80, so only the check mark is lost.
    EXPECT_EQ(StringEncoding::windowsCP1252.encode("€✓", true), QByteArray("\x80?"));

    // 0xC3 opens a sequence of two bytes, and the second one is absent.
    EXPECT_FALSE(StringEncoding::utf8.decode("\xC3").has_value());
    EXPECT_FALSE(StringEncoding::ascii.decode("caf\xE9").has_value());
    EXPECT_EQ(StringEncoding::isoLatin1.decode("caf\xE9"), QStringLiteral("café"));
    EXPECT_EQ(StringEncoding::windowsCP1252.decode("\x80"), QStringLiteral("€"));
}

// Bytes an encoding does not allow read as U+FFFD, never as nothing nor as an invisible control
// character (ICU's own substitute for Shift_JIS and EUC-JP is U+001A).
TEST(StringEncodingTest, LossyDecodingShowsEachInvalidSequenceAsTheReplacementCharacter)
{
    const QString bad(QChar::ReplacementCharacter);
    // In the Shift_JIS case 0x81 opens a two-byte character but 0x20 cannot finish it; only the
    // first byte is replaced and the space survives. In the UTF-16 case "a" and its zero byte make
    // one unit, and the single byte left over becomes one replacement character. That array states
    // its length of 3 because a literal would otherwise end at the zero byte.
    const struct
    {
        const char *encoding;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"utf-8", "caf\xC3\xA9 \xFF!", QStringLiteral("caf\u00e9 ") + bad + "!"},
        {"utf-8", "cut \xC3", "cut " + bad},
        {"us-ascii", "caf\xE9", "caf" + bad},
        {"shift_jis", "a\x81\x20z", "a" + bad + " z"},
        {"euc-jp", "a\xFFz", "a" + bad + "z"},
        {"utf-16le", QByteArray("a\0b", 3), "a" + bad},
        {"iso-8859-1", "caf\xE9", QStringLiteral("caf\u00e9")},
    };
    for (const auto &c : cases) {
        const StringEncoding encoding = StringEncoding::fromIanaName(QLatin1String(c.encoding));
        EXPECT_EQ(encoding.decodeLossy(c.bytes), c.text) << c.encoding;
    }
    // Even the lossy form gives no value without a known encoding, so callers must still check the
    // optional.
    EXPECT_FALSE(StringEncoding::invalid.decodeLossy("abc").has_value());
}

TEST(StringEncodingTest, Detection)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        std::optional<StringEncoding> expected;
        // When set, the bytes are only the start of a longer text, so a character cut off at the
        // end does not count against UTF-8. E2 9C, for instance, are the first two of the check
        // mark's three bytes.
        bool isPrefix = false;
    };
    const QByteArray cyrillic =
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. "
                       "Широкая электрификация южных губерний даст мощный толчок.")
            .toUtf8();
    // The binary case passes its length of 8, as its first byte is already NUL and would end the
    // literal.
    const std::vector<Case> cases{
        {"empty", {}, std::nullopt},
        {"ascii", "<html><head></head></html>\n", StringEncoding::ascii},
        {"utf-8", "caf\xC3\xA9 \xE2\x9C\x93", StringEncoding::utf8},
        {"utf-8 with a character cut off at the end of a prefix", "caf\xC3\xA9 \xE2\x9C",
         StringEncoding::utf8, true},
        {"utf-8 byte order mark", "\xEF\xBB\xBFhi", StringEncoding::utf8},
        {"utf-16 byte order mark", utf16WithBom(QStringLiteral("héllo wörld")),
         StringEncoding::unicode},
        {"binary with NUL and control bytes", QByteArray("\x00\x00\x13\x80\x02\xFE\x00\x00", 8),
         std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringEncoding::detect(c.bytes, c.isPrefix), c.expected) << c.name;

    // A Latin-1 text is proposed as some single-byte encoding that reads it back.
    const QByteArray latin =
        QStringLiteral("Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter en canoë "
                       "au delà des îles, près du mälström où brûlent les novæ.")
            .toLatin1();
    // In these bytes 0xE2 for "â" is followed by a plain "m", which UTF-8 does not allow, so
    // detection has to fall back on a guess. The checks leave open which single-byte encoding
    // wins.
    const auto detected = StringEncoding::detect(latin);
    ASSERT_TRUE(detected.has_value());
    EXPECT_FALSE(detected->isUnicode());
    EXPECT_TRUE(detected->decode(latin).has_value());
    ASSERT_TRUE(StringEncoding::detect(cyrillic).has_value());
}
