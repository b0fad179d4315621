/*
 * Checks the binary form of highlight messages in both directions, then the text form and the
 * clipping of tokens. Well-formed messages are encoded, stripped of their length prefix and
 * decoded again, and must come back field for field. Broken payloads are assembled byte by byte
 * from small big-endian helpers, since the encoder refuses some of these values itself, and go
 * straight to the decoder. The decoder takes a payload without the prefix, so whatever reads a
 * frame has to remove those four bytes first.
 */
#include "highlighter-service/shared/HighlightMessage.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace ulvo;

namespace {

// The prefix counts the bytes after itself: a message of only a kind byte and an eight-byte id has
// a prefix of 9 in a frame of 13 bytes.
QByteArray payloadOf(const HighlightMessage &message)
{
    std::optional<QByteArray> frame = message.encode();
    EXPECT_TRUE(frame.has_value());
    EXPECT_EQ(qFromBigEndian<quint32>(frame->constData()), quint32(frame->size() - 4));
    return frame->mid(4);
}

TEST(HighlightMessage, EveryKindSurvivesTheRoundTrip)
{
    // Six UTF-16 units, one of them an unpaired surrogate that a detour through UTF-8 would lose,
    // plus a CR LF that must not be normalised.
    const QString text = QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("\U0001F600\r\n");
    const HighlightTokens tokens = {LHighlightToken(0, 3, QStringLiteral("keyword")),
                                    LHighlightToken(5, 0, QStringLiteral("attr-value"))};
    const std::vector<HighlightMessage> messages = {
        HighlightMessage::highlight(7, text, QStringLiteral("json")),
        HighlightMessage::highlight(8, QString(), QString()),
        HighlightMessage::runningOperations(9),
        HighlightMessage::terminate(10),
        HighlightMessage::highlightReply(11, tokens),
        HighlightMessage::highlightReply(12, {}),
        HighlightMessage::runningOperationsReply(13, 2),
    };
    // Fields a kind does not use are compared too, so they must decode to their defaults. A null
    // string may return as an empty one, as QString treats the two as equal.
    for (const HighlightMessage &sent : messages) {
        QString error;
        auto got = HighlightMessage::decode(payloadOf(sent), &error);
        ASSERT_TRUE(got.has_value()) << error.toStdString();
        EXPECT_EQ(got->kind, sent.kind);
        EXPECT_EQ(got->requestId, sent.requestId);
        EXPECT_EQ(got->text, sent.text);
        EXPECT_EQ(got->text.size(), sent.text.size());
        EXPECT_EQ(got->language, sent.language);
        EXPECT_EQ(got->tokens, sent.tokens);
        EXPECT_EQ(got->count, sent.count);
    }
}

TEST(HighlightMessage, RefusesFieldsOverTheirBounds)
{
    EXPECT_FALSE(HighlightMessage::highlight(1, {}, QString(65, u'a')).encode());
    // A type's length travels in one byte, so 256 would wrap to 0.
    EXPECT_FALSE(
        HighlightMessage::highlightReply(1, {LHighlightToken(0, 1, QString(256, u't'))}).encode());
    EXPECT_FALSE(HighlightMessage::highlightReply(1, {LHighlightToken(0, 1, QString())}).encode());
}

struct MalformedCase
{
    const char *name;
    QByteArray payload;
};

class MalformedPayload : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(MalformedPayload, IsRefusedWithAReason)
{
    QString error;
    EXPECT_FALSE(HighlightMessage::decode(GetParam().payload, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

// The kind byte and a request id of zero: nine bytes.
QByteArray header(quint8 kind)
{
    return QByteArray(1, char(kind)) + QByteArray(8, '\0');
}

QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray be64(qint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    return QByteArray(b, 8);
}

QByteArray token(qint64 location, qint64 length, const QByteArray &type)
{
    return be64(location) + be64(length) + QByteArray(1, char(type.size())) + type;
}

// Literals with embedded zeros pass their size, or they would end at the first zero. In
// "TextShorterThanItsCount" three units need six bytes and only four follow. The "x" after the
// empty type brings that token to 18 bytes, the size of the shortest valid one.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPayload,
    testing::Values(
        MalformedCase{"Empty", QByteArray()}, MalformedCase{"ShortHeader", QByteArray(5, '\0')},
        MalformedCase{"UnknownKind", header(0x42)}, MalformedCase{"TrailingBytes", header(2) + "x"},
        MalformedCase{"TextShorterThanItsCount",
                      header(1) + QByteArray("\0\4json", 6) + be32(3) + QByteArray(4, 'a')},
        MalformedCase{"TextCountOverLimit", header(1) + QByteArray("\0\0", 2) + be32(0x7fffffff)},
        MalformedCase{"LanguageNotUtf8", header(1) + QByteArray("\0\1\xff", 3) + be32(0)},
        MalformedCase{"TokenCountBeyondPayload", header(0x81) + be32(1000000)},
        MalformedCase{"TruncatedToken", header(0x81) + be32(1) + be64(0) + be64(1)},
        MalformedCase{"NegativeLocation", header(0x81) + be32(1) + token(-1, 2, "string")},
        MalformedCase{"NegativeLength", header(0x81) + be32(1) + token(0, -2, "string")},
        MalformedCase{"EmptyType", header(0x81) + be32(1) + token(0, 1, "") + "x"},
        MalformedCase{"TypeNotUtf8", header(0x81) + be32(1) + token(0, 1, "\xc3")},
        MalformedCase{"NegativeOperationCount", header(0x82) + be64(-1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LHighlightToken, DescriptionNamesTypeAndRange)
{
    EXPECT_EQ(LHighlightToken::tokenWithLocation(0, 3, QStringLiteral("keyword")).description(),
              QStringLiteral("token with type: keyword, range: {0, 3}\n"));
}

TEST(LHighlightToken, ClippingKeepsRangesInsideTheText)
{
    // With five units of text, (3, 10) is cut to 5 - 3 = 2. A token starting at 5 or later, or
    // before 0, is dropped whole, not trimmed, and so is an empty one, although the wire format
    // carries it.
    const HighlightTokens clipped = clipTokens({LHighlightToken(0, 2, QStringLiteral("inside")),
                                                LHighlightToken(3, 10, QStringLiteral("runsPast")),
                                                LHighlightToken(5, 1, QStringLiteral("atEnd")),
                                                LHighlightToken(9, 1, QStringLiteral("beyond")),
                                                LHighlightToken(-1, 3, QStringLiteral("before")),
                                                LHighlightToken(1, 0, QStringLiteral("empty"))},
                                               5);
    EXPECT_EQ(clipped, (HighlightTokens{LHighlightToken(0, 2, QStringLiteral("inside")),
                                        LHighlightToken(3, 2, QStringLiteral("runsPast"))}));
}

} // namespace
