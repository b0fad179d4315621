/*
 * Checks the binary frames that carry highlight requests, replies and errors, in both directions.
 * Most tests encode a frame, strip its four-byte length prefix, decode the payload and compare
 * fields, through two shared helpers. Others pin exact bytes, size limits and the refusal of
 * malformed payloads, which small builder functions put together by hand so that the encoder has
 * no part in them. The last tests cover the token type itself and the clipping that keeps tokens
 * within a text, which replies encoded from raw numbers must match.
 */
#include "highlighter-service/shared/HighlightFrame.h"

#include <gtest/gtest.h>

#include <QList>
#include <QtEndian>

#include <utility>
#include <vector>

using namespace ulvo;

namespace {

// Takes the encoder's optional directly, so a refused encode shows up here as a test failure. It
// reports with EXPECT because gtest's ASSERT macros need a function that returns void, hence the
// explicit return before the frame is dereferenced.
std::optional<HighlightFrame> roundTrip(const std::optional<QByteArray> &frame)
{
    EXPECT_TRUE(frame.has_value());
    if (!frame)
        return std::nullopt;
    // The prefix counts the payload without its own four bytes: a TerminateFrame has 13 bytes in
    // all and a prefix of 9.
    EXPECT_EQ(qFromBigEndian<quint32>(frame->constData()), quint32(frame->size() - 4));
    QString error;
    // The decoder takes the payload from the kind byte on, so the prefix is cut off first.
    auto got = decodeHighlightFrame(frame->mid(4), &error);
    EXPECT_TRUE(got.has_value()) << error.toStdString();
    return got;
}

// Narrows the decoded variant to the kind that was sent. The pointer looks into the local `got`,
// so the frame is returned by copy; on a wrong kind the failure is recorded and a default frame
// lets the caller go on.
template <class Frame> Frame roundTripped(const Frame &sent)
{
    const std::optional<HighlightFrame> got = roundTrip(sent.encode());
    const Frame *frame = got ? std::get_if<Frame>(&*got) : nullptr;
    EXPECT_TRUE(frame) << "decoded as another kind";
    return frame ? *frame : Frame{};
}

TEST(HighlightFrame, EveryKindSurvivesTheRoundTrip)
{
    // Six UTF-16 units, among them a low surrogate with no partner, a surrogate pair and a line
    // ending. A trip through UTF-8 would replace the lone surrogate, and shifting the units would
    // put token locations out of step with the text.
    const QString text = QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("\U0001F600\r\n");
    for (const HighlightRequestFrame &sent :
         {HighlightRequestFrame{7, QStringLiteral("json"), text},
          HighlightRequestFrame{8, {}, {}}}) {
        const HighlightRequestFrame got = roundTripped(sent);
        EXPECT_EQ(got.requestId, sent.requestId);
        EXPECT_EQ(got.language, sent.language);
        EXPECT_EQ(got.text, sent.text);
        EXPECT_EQ(got.text.size(), sent.text.size());
    }
    EXPECT_EQ(roundTripped(RunningOperationsFrame{9}).requestId, 9u);
    EXPECT_EQ(roundTripped(TerminateFrame{10}).requestId, 10u);

    // Out of order, far apart and long: deltas go both ways and varints take several bytes.
    const HighlightTokens tokens = {LHighlightToken(0, 3, QStringLiteral("keyword")),
                                    LHighlightToken(5, 0, QStringLiteral("attr-value")),
                                    LHighlightToken(70000000, 1LL << 40, QStringLiteral("keyword")),
                                    LHighlightToken(2, 129, QStringLiteral("\u00e9t\u00e9"))};
    // Two of the four tokens share a type, and "été" takes more bytes in UTF-8 than it has
    // characters. The second frame checks that a reply without tokens is valid too.
    for (const HighlightReplyFrame &sent :
         {HighlightReplyFrame{11, tokens}, HighlightReplyFrame{12, {}}}) {
        const HighlightReplyFrame got = roundTripped(sent);
        EXPECT_EQ(got.requestId, sent.requestId);
        EXPECT_EQ(got.tokens, sent.tokens);
    }
    const RunningOperationsReplyFrame count = roundTripped(RunningOperationsReplyFrame{13, 2});
    EXPECT_EQ(count.requestId, 13u);
    EXPECT_EQ(count.count, 2);
    const HighlightErrorFrame error =
        roundTripped(HighlightErrorFrame{14, QStringLiteral("stopped at the time limit")});
    EXPECT_EQ(error.requestId, 14u);
    EXPECT_EQ(error.reason, QStringLiteral("stopped at the time limit"));
}

// The bytes each kind puts on the wire, so that an application and a service built apart keep
// understanding each other.
TEST(HighlightFrame, EachKindKeepsItsBytesOnTheWire)
{
    // Locations are sent as zigzag differences from the previous token's start, not its end. 200
    // after 0 gives +200, zigzag 400, bytes 90 03; 1 after 200 gives -199, zigzag 397, bytes 8d
    // 03.
    const HighlightTokens tokens = {LHighlightToken(0, 3, QStringLiteral("keyword")),
                                    LHighlightToken(200, 2, QStringLiteral("\u00e9t\u00e9")),
                                    LHighlightToken(1, 1, QStringLiteral("keyword"))};
    const QStringList types = {QStringLiteral("a"), QStringLiteral("b")};
    // On a text of 8 units: kept, clipped to (5, 3), dropped.
    const qint32 triples[] = {0, 2, 1, 5, 9, 0, 12, 1, 0};
    // Layout of a frame: four bytes of length, one of kind, eight of request id, then the body,
    // with numbers in big-endian order. Text travels as UTF-16 units after a unit count, while
    // languages, types and reasons are UTF-8 after a byte count. Replies set the top bit of the
    // kind: 81, 82 and 83 against 01, 02 and 03.
    const std::vector<std::pair<std::optional<QByteArray>, const char *>> cases = {
        {HighlightRequestFrame{7, QStringLiteral("json"), QStringLiteral("a") + QChar(0xDC00)}
             .encode(),
         "0000001701000000000000000700046a736f6e000000020061dc00"},
        {RunningOperationsFrame{9}.encode(), "00000009020000000000000009"},
        {TerminateFrame{10}.encode(), "0000000903000000000000000a"},
        {HighlightReplyFrame{11, tokens}.encode(), "0000002881000000000000000b0002076b6579776f72640"
                                                   "5c3a974c3a900000003000300900302018d030100"},
        {RunningOperationsReplyFrame{13, 2}.encode(), "0000001182000000000000000d0000000000000002"},
        {HighlightErrorFrame{14, QStringLiteral("slow")}.encode(),
         "0000000f83000000000000000e0004736c6f77"},
        {HighlightReplyFrame::encodeNumbers(3, types, triples, 3, 8, nullptr),
         "00000019810000000000000003000201610162000000020002010a0300"},
    };
    for (const auto &[frame, hex] : cases) {
        // Stops before an empty optional is dereferenced; the expected hex in the message tells
        // which case failed.
        ASSERT_TRUE(frame.has_value()) << hex;
        EXPECT_EQ(frame->toHex(), QByteArray(hex));
    }
}

// One token per character, the most the grammars make: three bytes each, so the largest text a
// request may carry gets a reply well inside the reply limit.
TEST(HighlightFrame, RepliesTakeAFewBytesPerToken)
{
    constexpr int count = 3000000;
    const QString number = QStringLiteral("number");
    const QString punctuation = QStringLiteral("punctuation");
    HighlightTokens tokens;
    tokens.reserve(count);
    // Each token starts at most one unit after the last, has length 1 and uses type index 0 or 1,
    // so its three varints fit in one byte each.
    for (int i = 0; i < count; ++i)
        tokens.emplace_back(i, 1, i % 2 ? punctuation : number);
    const std::optional<QByteArray> frame = HighlightReplyFrame{1, tokens}.encode();
    ASSERT_TRUE(frame.has_value());
    // The 64 spare bytes cover what does not grow with the tokens: 4 of prefix, 9 of header, 2 of
    // type count, 19 for the two types with their length bytes and 4 of token count, 38 in all.
    EXPECT_LE(frame->size(), 3 * count + 64);
    // Ties the two limits together at build time: raising the text limit without the reply limit
    // stops the build once one token per unit could no longer fit.
    static_assert(3 * HighlightFrameLimits::maxTextUnits <
                  HighlightFrameLimits::maxReplyFrameBytes);
    const auto back = roundTrip(frame);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(std::get<HighlightReplyFrame>(*back).tokens == tokens);
}

// Decoded tokens point at one lasting copy of each type, so that copying and dropping them never
// touches the type's data; types that a script keeps making up are decoded as well once too many
// are kept.
TEST(HighlightFrame, DecodedTypesShareOneLastingCopy)
{
    auto decodedTokens = [](const HighlightTokens &tokens) {
        return roundTripped(HighlightReplyFrame{1, tokens}).tokens;
    };
    const HighlightTokens first = decodedTokens({LHighlightToken(0, 1, QStringLiteral("keyword")),
                                                 LHighlightToken(1, 1, QStringLiteral("string")),
                                                 LHighlightToken(2, 1, QStringLiteral("keyword"))});
    const HighlightTokens second =
        decodedTokens({LHighlightToken(5, 1, QStringLiteral("keyword"))});
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].type, QStringLiteral("keyword"));
    // Addresses are compared, since equal contents would not show sharing. The type is shared
    // within one reply and also with a separately decoded one, while a different type has its own
    // data.
    EXPECT_EQ(first[0].type.constData(), first[2].type.constData());
    EXPECT_EQ(first[0].type.constData(), second[0].type.constData());
    EXPECT_NE(first[0].type.constData(), first[1].type.constData());

    // The round number is part of each name, so no type repeats and three times maxTypes distinct
    // ones reach the decoder. Only contents are compared here, because sharing is not promised for
    // them.
    for (int round = 0; round < 3; ++round) {
        HighlightTokens madeUp;
        for (int i = 0; i < HighlightFrameLimits::maxTypes; ++i)
            madeUp.emplace_back(i, 1, QStringLiteral("type-%1-%2").arg(round).arg(i));
        EXPECT_EQ(decodedTokens(madeUp), madeUp);
    }
}

TEST(HighlightFrame, RefusesFieldsOverTheirBounds)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_FALSE((HighlightRequestFrame{1, QString(65, u'a'), {}}.encode()));
    // A type's length is written in a single byte, so 256 characters cannot be expressed.
    EXPECT_FALSE((HighlightReplyFrame{1, {LHighlightToken(0, 1, QString(256, u't'))}}.encode()));
    EXPECT_FALSE((HighlightReplyFrame{1, {LHighlightToken(0, 1, QString())}}.encode()));
    EXPECT_FALSE((HighlightReplyFrame{1, {LHighlightToken(-1, 1, QStringLiteral("a"))}}.encode()));
    EXPECT_FALSE((HighlightErrorFrame{1, QString(1025, u'e')}.encode()));
    const HighlightReplyFrame reply{
        1, HighlightTokens(100, LHighlightToken(0, 1, QStringLiteral("a")))};
    // One hundred tokens of three bytes make 300, and the header, type list and counts come on
    // top. The frame therefore fits a limit of 400 but not one of 300.
    EXPECT_TRUE(reply.encode(400));
    EXPECT_FALSE(reply.encode(300));
}

// Replies made straight from a script's numbers carry what a reply of the clipped records
// carries.
TEST(HighlightFrame, RepliesFromNumbersAreClippedLikeRecords)
{
    const QStringList types = {QStringLiteral("keyword"), QStringLiteral("\u00e9t\u00e9")};
    // On a text of 10 units: kept, running past the end, starting at the end, empty, starting
    // before the text, kept. The engine's buffer is larger than what it holds: past `count` lies
    // a token of an unknown type that must not be read.
    const std::vector<qint32> triples = {0, 3,  0, 8, 5, 1, 10, 1, 0, 4,          0,
                                         1, -1, 2, 0, 2, 2, 1,  9, 1, 0x7fffffff, 1};
    // The vector holds seven triples. The seventh has a range inside the text, so reading it would
    // change the result or make the encoding fail.
    const size_t count = 6;
    // The same six triples as records, clipped by clipTokens further down to give the expected
    // tokens. The type index is used unchecked here, which holds only for triples below `count`.
    HighlightTokens records;
    for (size_t i = 0; i < count; ++i)
        records.emplace_back(triples[3 * i], triples[3 * i + 1], types[triples[3 * i + 2]]);
    QString error;
    const auto frame =
        HighlightReplyFrame::encodeNumbers(4, types, triples.data(), count, 10, &error);
    ASSERT_TRUE(frame.has_value()) << error.toStdString();
    const HighlightReplyFrame got = [&] {
        const auto decoded = roundTrip(frame);
        const auto *reply = decoded ? std::get_if<HighlightReplyFrame>(&*decoded) : nullptr;
        EXPECT_TRUE(reply);
        return reply ? *reply : HighlightReplyFrame{};
    }();
    EXPECT_EQ(got.requestId, 4u);
    EXPECT_EQ(got.tokens, clipTokens(records, 10));
    // Left are (0, 3), (8, 5) cut to (8, 2) because the text ends at 10, and (2, 2).
    EXPECT_EQ(got.tokens.size(), 3u);

    // With two types the valid indexes are 0 and 1, so 2 is the first unknown one. An unknown
    // index refuses the whole reply, unlike a range outside the text, which only drops its token.
    const qint32 unknown[] = {0, 1, 2};
    EXPECT_FALSE(HighlightReplyFrame::encodeNumbers(1, types, unknown, 1, 10, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("type"))) << error.toStdString();
    const qint32 first[] = {0, 1, 0};
    EXPECT_FALSE(HighlightReplyFrame::encodeNumbers(1, {QString(256, u't')}, first, 1, 10, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
}

struct MalformedCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    // Starts at the kind byte, without the length prefix, as the decoder expects it.
    QByteArray payload;
};

class MalformedPayload : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(MalformedPayload, IsRefusedWithAReason)
{
    // Starts empty, so text found in it afterwards came from the decoder.
    QString error;
    EXPECT_FALSE(decodeHighlightFrame(GetParam().payload, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

QByteArray header(quint8 kind)
{
    // Kind and a request id of zero: the nine bytes every well-formed payload starts with.
    return QByteArray(1, char(kind)) + QByteArray(8, '\0');
}

QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    // The size is given because the bytes may contain zeros, at which a plain C string would end.
    // QByteArray copies them, so the local buffer may go away.
    return QByteArray(b, 4);
}

// Takes a signed value so that a case can send a negative count: -1 becomes eight ff bytes.
QByteArray be64(qint64 v)
{
    char b[8];
    qToBigEndian(v, b);
    return QByteArray(b, 8);
}

QByteArray be16(quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    return QByteArray(b, 2);
}

// A reply body: the type list, then the token count.
QByteArray replyHead(const QList<QByteArray> &types, quint32 count)
{
    // The count is written as given and no tokens are added, so a case can announce more than it
    // appends. A type's size must fit in one byte.
    QByteArray out = header(0x81) + be16(quint16(types.size()));
    for (const QByteArray &type : types)
        out += QByteArray(1, char(type.size())) + type;
    return out + be32(count);
}

// Each payload is meant to break one rule in an otherwise well-formed body. For example, three
// text units need six bytes but four follow, and index 1 is used where the list holds only type 0.
// Literals with embedded zeros carry an explicit size, or they would be cut at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedPayload,
    testing::Values(
        MalformedCase{"Empty", QByteArray()}, MalformedCase{"ShortHeader", QByteArray(5, '\0')},
        MalformedCase{"UnknownKind", header(0x42)}, MalformedCase{"TrailingBytes", header(2) + "x"},
        MalformedCase{"TextShorterThanItsCount",
                      header(1) + QByteArray("\0\4json", 6) + be32(3) + QByteArray(4, 'a')},
        MalformedCase{"TextCountOverLimit", header(1) + QByteArray("\0\0", 2) + be32(0x7fffffff)},
        MalformedCase{"LanguageNotUtf8", header(1) + QByteArray("\0\1\xff", 3) + be32(0)},
        MalformedCase{"TypeCountOverLimit", header(0x81) + be16(5000)},
        MalformedCase{"EmptyType", replyHead({""}, 0)},
        MalformedCase{"TypeNotUtf8", replyHead({"\xc3"}, 0)},
        MalformedCase{"TokenCountBeyondPayload", replyHead({"a"}, 1000000)},
        MalformedCase{"TruncatedToken", replyHead({"a"}, 1) + QByteArray("\2\1", 2)},
        MalformedCase{"UnknownTypeIndex", replyHead({"a"}, 1) + QByteArray("\2\1\1", 3)},
        // Zigzag 1 is -1: a location before the text.
        MalformedCase{"NegativeLocation", replyHead({"a"}, 1) + QByteArray("\1\1\0", 3)},
        MalformedCase{"OverlongVarint",
                      replyHead({"a"}, 1) + QByteArray(10, '\xff') + QByteArray("\1\1\0", 3)},
        MalformedCase{"ErrorLongerThanItsField", header(0x83) + be16(9) + "short"},
        MalformedCase{"ErrorNotUtf8", header(0x83) + be16(1) + "\xff"},
        MalformedCase{"NegativeOperationCount", header(0x82) + be64(-1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LHighlightToken, DescriptionNamesTypeAndRange)
{
    // The line break at the end is part of the description.
    EXPECT_EQ(LHighlightToken::tokenWithLocation(0, 3, QStringLiteral("keyword")).description(),
              QStringLiteral("token with type: keyword, range: {0, 3}\n"));
}

TEST(LHighlightToken, ClippingKeepsRangesInsideTheText)
{
    // Dropped tokens before, between and after the kept ones, which keep their order.
    const HighlightTokens clipped = clipTokens({LHighlightToken(-1, 3, QStringLiteral("before")),
                                                LHighlightToken(0, 2, QStringLiteral("inside")),
                                                LHighlightToken(1, 0, QStringLiteral("empty")),
                                                LHighlightToken(3, 10, QStringLiteral("runsPast")),
                                                LHighlightToken(5, 1, QStringLiteral("atEnd")),
                                                LHighlightToken(9, 1, QStringLiteral("beyond"))},
                                               5);
    // (3, 10) is cut to (3, 2), as the text ends at 5. (-1, 3) is dropped whole although it
    // reaches into the text: only the end of a token is trimmed, never its start.
    EXPECT_EQ(clipped, (HighlightTokens{LHighlightToken(0, 2, QStringLiteral("inside")),
                                        LHighlightToken(3, 2, QStringLiteral("runsPast"))}));
}

} // namespace
