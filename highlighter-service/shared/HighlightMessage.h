#pragma once

#include "highlighter-service/shared/LHighlightToken.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ulvo {

// The frames of the highlighter socket. A frame is a 32-bit big-endian payload length followed by
// the payload: one kind byte, a 64-bit big-endian request id chosen by the application, and the
// body of that kind. Texts travel as raw UTF-16 code units so that unpaired surrogates keep their
// place and every token offset means the same on both sides. Every length is bounded and checked
// before anything is allocated for it.
struct HighlightMessage
{
    enum class Kind : quint8 {
        Highlight = 1,         // language (UTF-8, u16 length), text (u32 count of UTF-16 units)
        RunningOperations = 2, // empty
        Terminate = 3,         // empty, never answered
        HighlightReply = 0x81, // u32 count, then per token: i64 location, i64 length, u8 + type
        RunningOperationsReply = 0x82, // i64 count
    };

    static constexpr qsizetype maxFrameBytes = 64 * 1024 * 1024;
    static constexpr qsizetype maxTextUnits = 16 * 1024 * 1024;
    static constexpr qsizetype maxLanguageBytes = 64;
    static constexpr qsizetype maxTypeBytes = 255;

    Kind kind = Kind::RunningOperations;
    quint64 requestId = 0;
    QString language;
    QString text;
    HighlightTokens tokens;
    qint64 count = 0;

    static HighlightMessage highlight(quint64 id, QString text, QString language);
    static HighlightMessage runningOperations(quint64 id);
    static HighlightMessage terminate(quint64 id);
    static HighlightMessage highlightReply(quint64 id, HighlightTokens tokens);
    static HighlightMessage runningOperationsReply(quint64 id, qint64 count);

    // The whole frame, length prefix included; nothing when a field is over its bound (a text
    // longer than maxTextUnits, a type longer than maxTypeBytes, a frame over maxFrameBytes).
    std::optional<QByteArray> encode() const;
    // Parses one payload (without its length prefix). Anything short, long, of an unknown kind or
    // with an invalid field gives nothing and a reason in `error`.
    static std::optional<HighlightMessage> decode(const QByteArray &payload, QString *error);
};

} // namespace ulvo
