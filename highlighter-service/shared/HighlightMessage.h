#pragma once

#include "highlighter-service/shared/LHighlightToken.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ulvo {

// The frames of the highlighter socket. A frame is a 32-bit big-endian payload length followed by
// the payload: one kind byte, a 64-bit big-endian request id chosen by the application, and the
// body of that kind. Texts travel as raw UTF-16 code units so that unpaired surrogates keep their
// place and every token offset means the same on both sides. Every length is bounded and checked
// before anything is allocated for it.
//
// A highlight reply lists its token types once and then takes a few bytes per token: the
// location as a zigzag varint delta from the previous token's location, the length and the type
// index as varints. Tokens come in text order, so a token costs three bytes unless it is long or
// far from the previous one, and a reply stays far below maxReplyFrameBytes for every text that
// maxTextUnits admits (the grammars give about one token per character at most).
struct HighlightMessage
{
    enum class Kind : quint8 {
        Highlight = 1,         // language (UTF-8, u16 length), text (u32 count of UTF-16 units)
        RunningOperations = 2, // empty
        Terminate = 3,         // empty, never answered
        HighlightReply = 0x81, // u16 type count, types (u8 length + UTF-8), u32 token count, tokens
        RunningOperationsReply = 0x82, // i64 count
        HighlightError = 0x83,         // why the request has no tokens: UTF-8, u16 length
    };

    // Payload limits (frames without their length prefix): requests and small replies, and
    // highlight replies with sixteen bytes for every text unit a request may carry.
    static constexpr qsizetype maxTextUnits = 16 * 1024 * 1024;
    static constexpr qsizetype maxFrameBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxReplyFrameBytes = 16 * maxTextUnits + 64 * 1024;
    static constexpr qsizetype maxLanguageBytes = 64;
    static constexpr qsizetype maxTypeBytes = 255;
    static constexpr qsizetype maxTypes = 4096;
    static constexpr qsizetype maxErrorBytes = 1024;

    Kind kind = Kind::RunningOperations;
    quint64 requestId = 0;
    QString language;
    QString text;
    HighlightTokens tokens;
    qint64 count = 0;
    QString error;

    static HighlightMessage highlight(quint64 id, QString text, QString language);
    static HighlightMessage runningOperations(quint64 id);
    static HighlightMessage terminate(quint64 id);
    static HighlightMessage highlightReply(quint64 id, HighlightTokens tokens);
    static HighlightMessage runningOperationsReply(quint64 id, qint64 count);
    static HighlightMessage highlightError(quint64 id, QString reason);

    // The whole frame, length prefix included; nothing when a field is over its bound (a text
    // longer than maxTextUnits, an empty or too long type, a negative token range) or the payload
    // over `limit` (by default payloadLimit of the message's kind).
    std::optional<QByteArray> encode(qsizetype limit = 0) const;
    // A whole highlight reply frame for request `id`, made straight from a script's token numbers
    // without a record per token: location, length and index into `types` of each of `count`
    // tokens in `triples`. Tokens are clipped to a text of `textLength` units as clipTokens does.
    // Nothing, with the reason in `error`, when a token's type index is out of range, a type
    // cannot be written or the frame would pass its limit.
    static std::optional<QByteArray> encodeHighlightReply(quint64 id, const QStringList &types,
                                                          const qint32 *triples, size_t count,
                                                          qint64 textLength, QString *error);
    // Parses one payload (without its length prefix). Anything short, long, of an unknown kind or
    // with an invalid field gives nothing and a reason in `error`.
    static std::optional<HighlightMessage> decode(const QByteArray &payload, QString *error);

    // The largest payload (the frame without its length prefix) of a message of this kind.
    static qsizetype payloadLimit(Kind kind);
};

} // namespace ulvo
