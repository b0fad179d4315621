/*
 * Turns messages into length-prefixed big-endian frames and parses payloads back into messages.
 * The static builders fill the fields of one kind; encode writes a header and that kind's body
 * into a payload, then puts the payload's size in front. decode takes the payload alone, so its
 * caller must have removed the four-byte prefix. It walks the bytes with one Reader in the order
 * encode wrote them, so a change to a field's order or width has to be made on both sides.
 */
#include "highlighter-service/shared/HighlightMessage.h"

#include <QStringDecoder>
#include <QtEndian>

namespace ulvo {

namespace {

// Callers name T explicitly because its size is the field's width on the wire: put<quint16> of
// 0x0102 appends 01 02.
template <class T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToBigEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// A forward-only cursor over a payload. A read that doesn't fit returns false and leaves both the
// position and the output untouched.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    template <class T> bool get(T &value)
    {
        if (m_data.size() - m_pos < qsizetype(sizeof(T)))
            return false;
        value = qFromBigEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    bool bytes(qsizetype count, QByteArray &out)
    {
        // Comparing count with the bytes left, instead of adding it to m_pos, keeps a huge count
        // from overflowing.
        if (count < 0 || m_data.size() - m_pos < count)
            return false;
        out = m_data.mid(m_pos, count);
        m_pos += count;
        return true;
    }

    // Unlike bytes, this copies nothing: the view points into the payload and is usable only while
    // that lives unchanged.
    bool view(qsizetype count, QByteArrayView &out)
    {
        if (count < 0 || m_data.size() - m_pos < count)
            return false;
        out = QByteArrayView(m_data.constData() + m_pos, count);
        m_pos += count;
        return true;
    }

    bool atEnd() const { return m_pos == m_data.size(); }

private:
    // Held by reference, so the array must outlive the reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

bool validUtf8(const QByteArray &bytes, QString &out)
{
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // later call. The conversion runs on assignment to out, so hasError has to be asked
    // afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(bytes);
    return !decoder.hasError();
}

// Token types repeat all through a reply: each distinct one is converted once per frame.
constexpr size_t kTypeCacheSize = 64;

// The returned reference holds only until the next call, which may clear the cache or move its
// entries. The search is linear but short: a 65th distinct type empties the cache and starts it
// again.
const QByteArray &utf8Type(std::vector<std::pair<QString, QByteArray>> &cache, const QString &type)
{
    for (const auto &[text, bytes] : cache) {
        if (text == type)
            return bytes;
    }
    if (cache.size() >= kTypeCacheSize)
        cache.clear();
    cache.emplace_back(type, type.toUtf8());
    return cache.back().second;
}

// Nothing when the bytes are not UTF-8.
const QString *textType(std::vector<std::pair<QByteArray, QString>> &cache, QByteArrayView bytes)
{
    for (const auto &[raw, text] : cache) {
        if (QByteArrayView(raw) == bytes)
            return &text;
    }
    QString text;
    if (!validUtf8(bytes.toByteArray(), text))
        return nullptr;
    if (cache.size() >= kTypeCacheSize)
        cache.clear();
    cache.emplace_back(bytes.toByteArray(), std::move(text));
    return &cache.back().second;
}

std::optional<HighlightMessage> fail(QString *error, const char *reason)
{
    if (error)
        *error = QString::fromLatin1(reason);
    return std::nullopt;
}

} // namespace

// The strings are taken by value and moved in, so a caller that gives up its text avoids a copy.
HighlightMessage HighlightMessage::highlight(quint64 id, QString text, QString language)
{
    HighlightMessage m;
    m.kind = Kind::Highlight;
    m.requestId = id;
    m.text = std::move(text);
    m.language = std::move(language);
    return m;
}

HighlightMessage HighlightMessage::runningOperations(quint64 id)
{
    HighlightMessage m;
    m.kind = Kind::RunningOperations;
    m.requestId = id;
    return m;
}

HighlightMessage HighlightMessage::terminate(quint64 id)
{
    HighlightMessage m;
    m.kind = Kind::Terminate;
    m.requestId = id;
    return m;
}

HighlightMessage HighlightMessage::highlightReply(quint64 id, HighlightTokens tokens)
{
    HighlightMessage m;
    m.kind = Kind::HighlightReply;
    m.requestId = id;
    m.tokens = std::move(tokens);
    return m;
}

HighlightMessage HighlightMessage::runningOperationsReply(quint64 id, qint64 count)
{
    HighlightMessage m;
    m.kind = Kind::RunningOperationsReply;
    m.requestId = id;
    m.count = count;
    return m;
}

std::optional<QByteArray> HighlightMessage::encode() const
{
    QByteArray payload;
    put<quint8>(payload, quint8(kind));
    put<quint64>(payload, requestId);
    switch (kind) {
    case Kind::Highlight: {
        const QByteArray lang = language.toUtf8();
        // Checked before the casts below, so neither length can be cut down by its narrower field.
        if (lang.size() > maxLanguageBytes || text.size() > maxTextUnits)
            return std::nullopt;
        put<quint16>(payload, quint16(lang.size()));
        payload.append(lang);
        put<quint32>(payload, quint32(text.size()));
        payload.reserve(payload.size() + text.size() * 2);
        for (QChar unit : text)
            put<quint16>(payload, unit.unicode());
        break;
    }
    case Kind::RunningOperations:
    case Kind::Terminate:
        break;
    case Kind::HighlightReply: {
        put<quint32>(payload, quint32(tokens.size()));
        // An estimate: 17 fixed bytes per token plus 11 for the type name. Longer names only make
        // the array grow.
        payload.reserve(payload.size() + qsizetype(tokens.size()) * 28);
        std::vector<std::pair<QString, QByteArray>> cache;
        for (const LHighlightToken &token : tokens) {
            const QByteArray &type = utf8Type(cache, token.type);
            // A zero type length is refused by decode, and a size above 255 would wrap in the
            // one-byte length.
            if (type.isEmpty() || type.size() > maxTypeBytes)
                return std::nullopt;
            put<qint64>(payload, token.range.location);
            put<qint64>(payload, token.range.length);
            put<quint8>(payload, quint8(type.size()));
            payload.append(type);
            // Tested per token so that an oversized reply stops early, at most one token past the
            // limit.
            if (payload.size() > maxFrameBytes)
                return std::nullopt;
        }
        break;
    }
    case Kind::RunningOperationsReply:
        put<qint64>(payload, count);
        break;
    }
    if (payload.size() > maxFrameBytes)
        return std::nullopt;
    // The size is known only once the body is complete, hence the second buffer. A
    // RunningOperations payload is 1 + 8 = 9 bytes, giving a 13-byte frame.
    QByteArray frame;
    frame.reserve(payload.size() + 4);
    put<quint32>(frame, quint32(payload.size()));
    frame.append(payload);
    return frame;
}

std::optional<HighlightMessage> HighlightMessage::decode(const QByteArray &payload, QString *error)
{
    if (payload.size() > maxFrameBytes)
        return fail(error, "frame over its size limit");
    Reader in(payload);
    quint8 kind = 0;
    HighlightMessage m;
    if (!in.get(kind) || !in.get(m.requestId))
        return fail(error, "frame shorter than its header");
    // The enum has a fixed quint8 base, so any byte can be cast; values without a case end in
    // default.
    m.kind = Kind(kind);
    switch (m.kind) {
    case Kind::Highlight: {
        quint16 langBytes = 0;
        QByteArray lang;
        if (!in.get(langBytes) || langBytes > maxLanguageBytes || !in.bytes(langBytes, lang))
            return fail(error, "bad language field");
        if (!validUtf8(lang, m.language))
            return fail(error, "language is not UTF-8");
        quint32 units = 0;
        QByteArray raw;
        if (!in.get(units) || units > maxTextUnits || !in.bytes(qsizetype(units) * 2, raw))
            return fail(error, "bad text field");
        // Resized only after the reader has shown that all the bytes are present. The bound on
        // units also keeps the doubled count at 32 MiB or less.
        m.text.resize(units);
        QChar *out = m.text.data();
        for (quint32 i = 0; i < units; ++i)
            out[i] = QChar(qFromBigEndian<quint16>(raw.constData() + i * 2));
        break;
    }
    case Kind::RunningOperations:
    case Kind::Terminate:
        break;
    case Kind::HighlightReply: {
        quint32 count = 0;
        // Each token takes at least 18 bytes, so a count beyond that is a lie, not a reason to
        // reserve memory.
        if (!in.get(count) || qsizetype(count) > payload.size() / 18)
            return fail(error, "bad token count");
        // The quotient is a ceiling, as payload.size() includes the header: 100 bytes admit a
        // count of 5, though five tokens need 9 + 4 + 90 = 103. The loop then fails on the last
        // one.
        m.tokens.reserve(count);
        std::vector<std::pair<QByteArray, QString>> cache;
        for (quint32 i = 0; i < count; ++i) {
            qint64 location = 0, length = 0;
            quint8 typeBytes = 0;
            QByteArrayView type;
            if (!in.get(location) || !in.get(length) || !in.get(typeBytes) || typeBytes == 0 ||
                !in.view(typeBytes, type))
                return fail(error, "truncated token");
            if (location < 0 || length < 0)
                return fail(error, "negative token range");
            // The pointer leads into the cache and is used before the next textType call can
            // invalidate it.
            const QString *typeText = textType(cache, type);
            if (!typeText)
                return fail(error, "token type is not UTF-8");
            m.tokens.emplace_back(location, length, *typeText);
        }
        break;
    }
    case Kind::RunningOperationsReply:
        if (!in.get(m.count) || m.count < 0)
            return fail(error, "bad operation count");
        break;
    default:
        return fail(error, "unknown frame kind");
    }
    // A body must fill its payload exactly, so a RunningOperations payload of 10 bytes is
    // rejected.
    if (!in.atEnd())
        return fail(error, "trailing bytes after the frame body");
    return m;
}

} // namespace ulvo
