/*
 * Converts the service's messages to and from length-prefixed binary frames, with fixed-size
 * numbers in big-endian order. Encoding starts with a header that reserves the four length bytes,
 * appends the body and lets finishFrame check the size and fill the length in; decoding gets the
 * payload without that length, reads kind and id, and branches on the kind. A reply lists its type
 * texts once, then packs a token as three varints: the location's distance from the token before
 * it, the length and the type's index. A frame that fails a check is refused whole.
 */
#include "highlighter-service/shared/HighlightFrame.h"

#include "highlighter-service/shared/HugePages.h"

#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <mutex>

namespace ulvo {

namespace {

template <class T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Maps small numbers of either sign to small unsigned ones, so a step backwards stays short as a
// varint: 0, -1, 1, -2 become 0, 1, 2, 3. The right shift gives all ones for a negative value,
// which flips the doubled bits.
quint64 zigzag(qint64 value)
{
    return (quint64(value) << 1) ^ quint64(value >> 63);
}

// The low bit holds the sign: 3 gives 1 ^ -1, which is -2.
qint64 unzigzag(quint64 value)
{
    return qint64(value >> 1) ^ -qint64(value & 1);
}

// Must agree with putVarint byte for byte, since the reply buffer is sized by one and filled by
// the other without a bounds check.
int varintSize(quint64 value)
{
    int size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 goes out as 0xAC
// 0x02. Gives the position after the last byte.
char *putVarint(char *out, quint64 value)
{
    while (value >= 0x80) {
        *out++ = char(value | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

// A cursor over a payload it does not own: the array must outlive the reader and the views it
// hands out. Each read checks the bytes left first; a failed fixed-size read or view leaves the
// position where it was, while a failed varint may have moved it.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    template <class T> bool get(T &value)
    {
        if (remaining() < qsizetype(sizeof(T)))
            return false;
        value = qFromBigEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    // Shifts run 0, 7 and so on to 63, so at most ten bytes are taken, enough for 64 bits.
    bool varint(quint64 &value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_pos >= m_data.size())
                return false;
            const auto byte = quint8(m_data[m_pos++]);
            // The tenth byte may only carry the top bit.
            if (shift == 63 && byte > 1)
                return false;
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return false;
    }

    bool view(qsizetype count, QByteArrayView &out)
    {
        if (count < 0 || remaining() < count)
            return false;
        out = QByteArrayView(m_data.constData() + m_pos, count);
        m_pos += count;
        return true;
    }

    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

// The conversion runs on the assignment, so the error flag means something only after it.
// Stateless makes a sequence cut off at the end an error instead of leaving it for a next call.
bool validUtf8(QByteArrayView bytes, QString &out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(bytes);
    return !decoder.hasError();
}

// Each token's index in the reply's list of types. Tokens of one reply share a few type texts,
// most often the very same string data, so the data pointer is compared before the text. False
// when a type cannot be written or a range is negative.
bool typeTable(const HighlightTokens &tokens, std::vector<QByteArray> &types,
               std::vector<quint32> &indices)
{
    std::vector<QString> seen;
    indices.reserve(tokens.size());
    qsizetype last = -1;
    for (const LHighlightToken &token : tokens) {
        if (token.range.location < 0 || token.range.length < 0)
            return false;
        const QString &type = token.type;
        if (last >= 0 && seen[last].constData() == type.constData() &&
            seen[last].size() == type.size()) {
            indices.push_back(quint32(last));
            continue;
        }
        last = -1;
        for (size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] == type) {
                last = qsizetype(i);
                break;
            }
        }
        if (last < 0) {
            if (qsizetype(seen.size()) >= HighlightFrameLimits::maxTypes)
                return false;
            last = qsizetype(seen.size());
            // seen and types grow together, so an index into one is valid for the other.
            seen.push_back(type);
            types.push_back(type.toUtf8());
        }
        indices.push_back(quint32(last));
    }
    return true;
}

// The decoder refuses an empty type, and each length goes out in one byte.
bool writableTypes(const std::vector<QByteArray> &types)
{
    return qsizetype(types.size()) <= HighlightFrameLimits::maxTypes &&
           std::all_of(types.begin(), types.end(), [](const QByteArray &type) {
               return !type.isEmpty() && type.size() <= HighlightFrameLimits::maxTypeBytes;
           });
}

enum class TokenUse { Write, Skip, Invalid };

// Writes a reply body after `payload`'s header: `types`, then the tokens for which
// `token(i, range, type)` says Write, i in [0, count). It is asked twice per token, once to size
// the body, so that a reply over `limit` is refused before it is built. Invalid from any token,
// or a body over the limit, writes nothing and gives false.
template <class TokenAt>
bool writeReplyBody(QByteArray &payload, const std::vector<QByteArray> &types, size_t count,
                    TokenAt token, qsizetype limit)
{
    // 2 bytes for the type count and 4 for the token count; payload.size() already includes the
    // length prefix, which is why 4 comes off before the limit test.
    qsizetype size = payload.size() + 2 + 4;
    for (const QByteArray &type : types)
        size += 1 + type.size();
    HighlightRange range;
    quint32 type = 0;
    qint64 previous = 0;
    quint32 written = 0;
    // Both passes measure from the last written token, not from a skipped one, because the decoder
    // adds the steps up. Locations 10 and 4 give steps 10 and -6, stored as 20 and 11.
    for (size_t i = 0; i < count; ++i) {
        const TokenUse use = token(i, range, type);
        if (use == TokenUse::Invalid)
            return false;
        if (use == TokenUse::Skip)
            continue;
        size += varintSize(zigzag(range.location - previous)) + varintSize(quint64(range.length)) +
                varintSize(type);
        previous = range.location;
        ++written;
    }
    if (size - 4 > limit)
        return false;
    put<quint16>(payload, quint16(types.size()));
    for (const QByteArray &t : types) {
        put<quint8>(payload, quint8(t.size()));
        payload.append(t);
    }
    put<quint32>(payload, written);
    qsizetype at = payload.size();
    payload.resize(size);
    adviseHugePages(payload.data() + at, size_t(size - at));
    // Taken after the resize, which may move the buffer. Writes through this pointer are
    // unchecked, so token must answer as it did in the first pass: another answer would overrun
    // the space or leave part of it unset.
    char *out = payload.data() + at;
    previous = 0;
    for (size_t i = 0; i < count; ++i) {
        if (token(i, range, type) != TokenUse::Write)
            continue;
        out = putVarint(out, zigzag(range.location - previous));
        out = putVarint(out, quint64(range.length));
        out = putVarint(out, type);
        previous = range.location;
    }
    return true;
}

// `payload` holds the length prefix and the header; false when a token cannot be written or the
// payload would pass `limit`.
bool encodeReplyBody(QByteArray &payload, const HighlightTokens &tokens, qsizetype limit)
{
    std::vector<QByteArray> types;
    std::vector<quint32> indices;
    if (!typeTable(tokens, types, indices) || !writableTypes(types))
        return false;
    return writeReplyBody(
        payload, types, tokens.size(),
        [&](size_t i, HighlightRange &range, quint32 &type) {
            range = tokens[i].range;
            type = indices[i];
            return TokenUse::Write;
        },
        limit);
}

// The header of a frame: its length prefix, filled in by finishFrame, the kind and the id.
QByteArray frameHeader(HighlightFrameKind kind, quint64 id)
{
    QByteArray payload(4, '\0');
    put<quint8>(payload, quint8(kind));
    put<quint64>(payload, id);
    return payload;
}

// The prefix counts what follows it and not itself: a frame with no body is 4 + 1 + 8 = 13 bytes
// long and says 9.
std::optional<QByteArray> finishFrame(QByteArray payload, qsizetype limit)
{
    if (payload.size() - 4 > limit)
        return std::nullopt;
    qToBigEndian(quint32(payload.size() - 4), payload.data());
    return payload;
}

std::optional<HighlightFrame> fail(QString *error, const char *reason)
{
    if (error)
        *error = QString::fromLatin1(reason);
    return std::nullopt;
}

// Always false, so a bool decoder can record its reason and return in one statement.
bool refuse(QString *error, const char *reason)
{
    return fail(error, reason).has_value();
}

// A reply's types as strings that point at one copy of each, kept for the life of the process
// and never changed. A reply of a large text decodes to millions of tokens, each holding its type:
// copying and dropping a string that owns its data changes its reference count every time, which
// took as long as decoding the rest of the token. The grammars name a few hundred types; should a
// script keep making up new ones, those past maxLastingTypes stay ordinary strings.
constexpr qsizetype maxLastingTypes = 4096;

QString lastingType(const QString &type)
{
    // The set is shared by the whole process, so lookups and inserts take the lock; the strings
    // handed out are read without it.
    static std::mutex lock;
    // Never destroyed: tokens may still point into it while the process exits.
    static auto *kept = new QSet<QString>;
    std::lock_guard guard(lock);
    auto it = kept->constFind(type);
    if (it == kept->cend()) {
        if (kept->size() >= maxLastingTypes)
            return type;
        it = kept->insert(type);
    }
    // Refers to the kept characters without owning them, so copies touch no reference count. A
    // later insert may move the QString objects in the set, but not the character data they point
    // to.
    return QString::fromRawData(it->constData(), it->size());
}

// Fills m.tokens as it goes, so on false the frame may hold some tokens and is to be dropped, as
// decodeHighlightFrame does.
bool decodeReplyBody(Reader &in, HighlightReplyFrame &m, QString *error)
{
    quint16 typeCount = 0;
    if (!in.get(typeCount) || typeCount > HighlightFrameLimits::maxTypes)
        return refuse(error, "bad type count");
    std::vector<QString> types(typeCount);
    for (QString &type : types) {
        quint8 bytes = 0;
        QByteArrayView raw;
        if (!in.get(bytes) || bytes == 0 || !in.view(bytes, raw))
            return refuse(error, "bad token type");
        if (!validUtf8(raw, type))
            return refuse(error, "token type is not UTF-8");
        type = lastingType(type);
    }
    quint32 count = 0;
    // Each token takes at least three bytes, so a count beyond that is a lie, not a reason to
    // reserve memory.
    if (!in.get(count) || qsizetype(count) > in.remaining() / 3)
        return refuse(error, "bad token count");
    m.tokens.reserve(count);
    adviseHugePages(m.tokens.data(), count * sizeof(LHighlightToken));
    qint64 location = 0;
    for (quint32 i = 0; i < count; ++i) {
        quint64 delta = 0, length = 0, type = 0;
        if (!in.varint(delta) || !in.varint(length) || !in.varint(type))
            return refuse(error, "truncated token");
        const qint64 step = unzigzag(delta);
        // The overflow test comes before the sum, since signed overflow is undefined. location is
        // never negative here, so a negative step cannot underflow it and needs just the test
        // against 0.
        if ((step > 0 && location > std::numeric_limits<qint64>::max() - step) ||
            location + step < 0 || length > quint64(std::numeric_limits<qint64>::max()))
            return refuse(error, "token range out of bounds");
        if (type >= types.size())
            return refuse(error, "unknown token type");
        location += step;
        m.tokens.emplace_back(location, qint64(length), types[type]);
    }
    return true;
}

// A frame whose body is empty.
std::optional<QByteArray> headerOnly(HighlightFrameKind kind, quint64 id)
{
    return finishFrame(frameHeader(kind, id), HighlightFrameLimits::maxFrameBytes);
}

// The last step for each kind: bytes left over mean that the sender's layout differs from this
// one, so the frame is refused instead of half understood.
template <class Frame>
std::optional<HighlightFrame> decoded(Reader &in, Frame frame, QString *error)
{
    if (!in.atEnd())
        return fail(error, "trailing bytes after the frame body");
    return HighlightFrame(std::move(frame));
}

} // namespace

// A kind byte that matches no enumerator gets the ordinary limit, and is refused after the size
// test.
qsizetype HighlightFrameLimits::payloadLimit(HighlightFrameKind kind)
{
    return kind == HighlightFrameKind::HighlightReply ? maxReplyFrameBytes : maxFrameBytes;
}

// Text travels as UTF-16 code units, two bytes each. A language of 3 bytes and a text of 5 units
// make 4 + 9 + 2 + 3 + 4 + 10 = 32 bytes, with 28 in the prefix. The field limits are tested
// before the frame is built.
std::optional<QByteArray> HighlightRequestFrame::encode() const
{
    const QByteArray lang = language.toUtf8();
    if (lang.size() > HighlightFrameLimits::maxLanguageBytes ||
        text.size() > HighlightFrameLimits::maxTextUnits)
        return std::nullopt;
    QByteArray payload = frameHeader(kind, requestId);
    put<quint16>(payload, quint16(lang.size()));
    payload.append(lang);
    put<quint32>(payload, quint32(text.size()));
    const qsizetype at = payload.size();
    payload.resize(at + text.size() * 2);
    adviseHugePages(payload.data() + at, size_t(text.size()) * 2);
    qToBigEndian<quint16>(text.constData(), text.size(), payload.data() + at);
    return finishFrame(std::move(payload), HighlightFrameLimits::maxFrameBytes);
}

std::optional<QByteArray> RunningOperationsFrame::encode() const
{
    return headerOnly(kind, requestId);
}

std::optional<QByteArray> TerminateFrame::encode() const
{
    return headerOnly(kind, requestId);
}

std::optional<QByteArray> HighlightReplyFrame::encode(qsizetype limit) const
{
    QByteArray payload = frameHeader(kind, requestId);
    if (!encodeReplyBody(payload, tokens, limit))
        return std::nullopt;
    return finishFrame(std::move(payload), limit);
}

// triples holds count groups of location, length and index into types, so token i starts at 3 * i.
// The numbers go to the wire without a HighlightTokens list; a range that clippedRange drops is
// left out, whereas an index outside types fails the reply.
std::optional<QByteArray> HighlightReplyFrame::encodeNumbers(quint64 id, const QStringList &types,
                                                             const qint32 *triples, size_t count,
                                                             qint64 textLength, QString *error)
{
    std::vector<QByteArray> utf8;
    utf8.reserve(types.size());
    for (const QString &type : types)
        utf8.push_back(type.toUtf8());
    bool unknownType = false;
    QByteArray payload = frameHeader(kind, id);
    const bool written =
        writableTypes(utf8) &&
        writeReplyBody(
            payload, utf8, count,
            [&](size_t i, HighlightRange &range, quint32 &type) {
                const qint32 *token = triples + 3 * i;
                if (token[2] < 0 || token[2] >= types.size()) {
                    unknownType = true;
                    return TokenUse::Invalid;
                }
                const auto clipped = clippedRange({token[0], token[1]}, textLength);
                if (!clipped)
                    return TokenUse::Skip;
                range = *clipped;
                type = quint32(token[2]);
                return TokenUse::Write;
            },
            HighlightFrameLimits::maxReplyFrameBytes);
    std::optional<QByteArray> frame;
    if (written)
        frame = finishFrame(std::move(payload), HighlightFrameLimits::maxReplyFrameBytes);
    if (!frame && error) {
        *error = unknownType ? QStringLiteral("a token names a type the script did not list")
                             : QStringLiteral("the reply is too large to send");
    }
    return frame;
}

std::optional<QByteArray> RunningOperationsReplyFrame::encode() const
{
    QByteArray payload = frameHeader(kind, requestId);
    put<qint64>(payload, count);
    return finishFrame(std::move(payload), HighlightFrameLimits::maxFrameBytes);
}

// A reason over maxErrorBytes gives no frame; it is not cut to fit.
std::optional<QByteArray> HighlightErrorFrame::encode() const
{
    const QByteArray text = reason.toUtf8();
    if (text.size() > HighlightFrameLimits::maxErrorBytes)
        return std::nullopt;
    QByteArray payload = frameHeader(kind, requestId);
    put<quint16>(payload, quint16(text.size()));
    payload.append(text);
    return finishFrame(std::move(payload), HighlightFrameLimits::maxFrameBytes);
}

// Gives nullopt, with error set if there is one, when a check fails, and leaves error alone on
// success. The returned frame shares no memory with payload.
std::optional<HighlightFrame> decodeHighlightFrame(const QByteArray &payload, QString *error)
{
    Reader in(payload);
    quint8 kindByte = 0;
    quint64 id = 0;
    if (!in.get(kindByte) || !in.get(id))
        return fail(error, "frame shorter than its header");
    const auto kind = HighlightFrameKind(kindByte);
    if (payload.size() > HighlightFrameLimits::payloadLimit(kind))
        return fail(error, "frame over its size limit");
    switch (kind) {
    case HighlightFrameKind::Highlight: {
        HighlightRequestFrame frame{id, {}, {}};
        quint16 langBytes = 0;
        QByteArrayView lang;
        if (!in.get(langBytes) || langBytes > HighlightFrameLimits::maxLanguageBytes ||
            !in.view(langBytes, lang))
            return fail(error, "bad language field");
        if (!validUtf8(lang, frame.language))
            return fail(error, "language is not UTF-8");
        quint32 units = 0;
        QByteArrayView raw;
        // units is widened before doubling, so the byte count cannot wrap at 32 bits. The checks
        // come before the resize, so a large count in a short payload allocates nothing.
        if (!in.get(units) || units > HighlightFrameLimits::maxTextUnits ||
            !in.view(qsizetype(units) * 2, raw))
            return fail(error, "bad text field");
        frame.text.resize(units);
        adviseHugePages(frame.text.data(), size_t(units) * 2);
        qFromBigEndian<quint16>(raw.data(), units, frame.text.data());
        return decoded(in, std::move(frame), error);
    }
    case HighlightFrameKind::RunningOperations:
        return decoded(in, RunningOperationsFrame{id}, error);
    case HighlightFrameKind::Terminate:
        return decoded(in, TerminateFrame{id}, error);
    case HighlightFrameKind::HighlightReply: {
        HighlightReplyFrame frame{id, {}};
        if (!decodeReplyBody(in, frame, error))
            return std::nullopt;
        return decoded(in, std::move(frame), error);
    }
    case HighlightFrameKind::RunningOperationsReply: {
        RunningOperationsReplyFrame frame{id, 0};
        // A negative count fits the wire's signed type but is refused.
        if (!in.get(frame.count) || frame.count < 0)
            return fail(error, "bad operation count");
        return decoded(in, frame, error);
    }
    case HighlightFrameKind::HighlightError: {
        HighlightErrorFrame frame{id, {}};
        quint16 bytes = 0;
        QByteArrayView reason;
        if (!in.get(bytes) || bytes > HighlightFrameLimits::maxErrorBytes ||
            !in.view(bytes, reason) || !validUtf8(reason, frame.reason))
            return fail(error, "bad error field");
        return decoded(in, std::move(frame), error);
    }
    }
    return fail(error, "unknown frame kind");
}

} // namespace ulvo
