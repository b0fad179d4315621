#pragma once

#include "highlighter-service/shared/LHighlightToken.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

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
enum class HighlightFrameKind : quint8 {
    Highlight = 1,                 // language (UTF-8, u16 length), text (u32 count of UTF-16 units)
    RunningOperations = 2,         // empty
    Terminate = 3,                 // empty, never answered
    HighlightReply = 0x81,         // u16 type count, types (u8 length + UTF-8), u32 token count,
                                   // tokens
    RunningOperationsReply = 0x82, // i64 count
    HighlightError = 0x83,         // why the request has no tokens: UTF-8, u16 length
};

// Payload limits (frames without their length prefix): requests and small replies, and
// highlight replies with sixteen bytes for every text unit a request may carry.
struct HighlightFrameLimits
{
    static constexpr qsizetype maxTextUnits = 16 * 1024 * 1024;
    static constexpr qsizetype maxFrameBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxReplyFrameBytes = 16 * maxTextUnits + 64 * 1024;
    static constexpr qsizetype maxLanguageBytes = 64;
    static constexpr qsizetype maxTypeBytes = 255;
    static constexpr qsizetype maxTypes = 4096;
    static constexpr qsizetype maxErrorBytes = 1024;

    // The largest payload of a frame of this kind.
    static qsizetype payloadLimit(HighlightFrameKind kind);
};

// One record per frame kind. `encode()` gives the whole frame, length prefix included, or
// nothing when a field is over its bound.

// Application to service: highlight `text` in the grammar `language`.
struct HighlightRequestFrame
{
    static constexpr HighlightFrameKind kind = HighlightFrameKind::Highlight;
    quint64 requestId = 0;
    QString language;
    QString text;

    std::optional<QByteArray> encode() const;
};

// Application to service: how many requests are waiting or running.
struct RunningOperationsFrame
{
    static constexpr HighlightFrameKind kind = HighlightFrameKind::RunningOperations;
    quint64 requestId = 0;

    std::optional<QByteArray> encode() const;
};

// Application to service: end the process; there is no answer.
struct TerminateFrame
{
    static constexpr HighlightFrameKind kind = HighlightFrameKind::Terminate;
    quint64 requestId = 0;

    std::optional<QByteArray> encode() const;
};

// Service to application: the tokens of a highlight request.
struct HighlightReplyFrame
{
    static constexpr HighlightFrameKind kind = HighlightFrameKind::HighlightReply;
    quint64 requestId = 0;
    HighlightTokens tokens;

    // Nothing when a type is empty or too long, a range negative or the payload over `limit`.
    std::optional<QByteArray>
    encode(qsizetype limit = HighlightFrameLimits::maxReplyFrameBytes) const;
    // A whole reply frame for request `id`, made straight from a script's token numbers without a
    // record per token: location, length and index into `types` of each of `count` tokens in
    // `triples`, each clipped to a text of `textLength` units (clippedRange). Nothing, with the
    // reason in `error`, when a token's type index is out of range, a type cannot be written or
    // the frame would pass its limit.
    static std::optional<QByteArray> encodeNumbers(quint64 id, const QStringList &types,
                                                   const qint32 *triples, size_t count,
                                                   qint64 textLength, QString *error);
};

// Service to application: the answer to a RunningOperationsFrame.
struct RunningOperationsReplyFrame
{
    static constexpr HighlightFrameKind kind = HighlightFrameKind::RunningOperationsReply;
    quint64 requestId = 0;
    qint64 count = 0;

    std::optional<QByteArray> encode() const;
};

// Service to application: a highlight request that has no tokens, and why.
struct HighlightErrorFrame
{
    static constexpr HighlightFrameKind kind = HighlightFrameKind::HighlightError;
    quint64 requestId = 0;
    QString reason;

    std::optional<QByteArray> encode() const;
};

using HighlightFrame =
    std::variant<HighlightRequestFrame, RunningOperationsFrame, TerminateFrame, HighlightReplyFrame,
                 RunningOperationsReplyFrame, HighlightErrorFrame>;

// Parses one payload (without its length prefix). Anything short, long, of an unknown kind or
// with an invalid field gives nothing and a reason in `error`.
std::optional<HighlightFrame> decodeHighlightFrame(const QByteArray &payload, QString *error);

inline quint64 requestIdOf(const HighlightFrame &frame)
{
    return std::visit([](const auto &record) { return record.requestId; }, frame);
}

inline HighlightFrameKind kindOf(const HighlightFrame &frame)
{
    return std::visit([](const auto &record) { return record.kind; }, frame);
}

} // namespace ulvo
