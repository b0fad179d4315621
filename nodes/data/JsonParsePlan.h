#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <vector>

namespace ulvo {

// The most the script engine is handed to parse at once: a few tens of milliseconds of its work
// (a few hundred under load), so that Stop and the memory limit are asked that often while a
// document is built. An ordinary reply of several megabytes is parsed whole.
struct JsonPieceSize
{
    qsizetype characters = qsizetype(16) << 20;
    qsizetype values = qsizetype(512) << 10;
};

// One pass over JSON text before the script engine parses it, in time linear in the text and
// memory far below what the parse takes. The engine parses natively, where it can be neither
// stopped nor asked about its memory, at tens of bytes for each value (an empty array in an array
// takes about a hundred); so the text is checked here first, the memory its parse takes is
// estimated from what it holds, and the values too large to parse in one go are found, so that
// they can be built from pieces with Stop and the memory limit asked between them.
//
//     const JsonParsePlan plan = JsonParsePlan::read(text, limit, shouldStop);
//     if (plan.outcome == JsonParsePlan::Outcome::OverLimit) refuse(plan.memory, limit);
//
// The check is the grammar JSON.parse accepts (ECMA-404), so text that passes parses, and text
// that fails is described here, with its line and column.
class JsonParsePlan
{
public:
    enum class Outcome {
        // The text is JSON and its parse fits the limit.
        Read,
        // The text is not JSON (`error`).
        Invalid,
        // Its parse would take more than the limit: `memory` is the estimate where the reading
        // stopped, already past it.
        OverLimit,
        // `shouldStop` answered true.
        Stopped,
    };

    // A value parsed in pieces: an array or object that holds more than a piece, or a string
    // longer than one. `end` is one past its last character.
    struct Span
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };

    // Reads `text`, stopping as soon as the estimate passes `memoryLimit` (so a hostile text
    // costs this pass no more than its share of the limit) or `shouldStop`, asked every few
    // milliseconds of work, answers true.
    static JsonParsePlan read(QStringView text, std::size_t memoryLimit,
                              const std::function<bool()> &shouldStop = {},
                              JsonPieceSize pieceSize = {});

    Outcome outcome = Outcome::Read;
    // What the engine's parse of the text would take, in bytes: its copy of the text and every
    // value it makes, from what each kind was seen to take (Costs in the source).
    std::size_t memory = 0;
    // The most arrays and objects inside one another.
    int depth = 0;
    // Where the text stops being JSON and what was expected there: "Expected ',' or ']' at line 3,
    // column 14, found 'x'".
    QString error;
    // The values to build from pieces, by where they begin, and how large a piece may be.
    std::vector<Span> large;
    JsonPieceSize pieceSize;

    bool parsesInPieces() const { return !large.empty(); }
};

} // namespace ulvo
