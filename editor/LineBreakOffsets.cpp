/*
 * Converts offsets by counting the line breaks before them, since a CR LF pair is the one break
 * whose length differs between the two texts. Offsets outside the text are clamped to its ends.
 */
#include "editor/LineBreakOffsets.h"

#include <algorithm>

namespace ulvo::LineBreakOffsets {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x85) || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

// In "a\r\nb", offset 3 (the b) has one pair before it and gives 2, while offset 2, inside the
// pair, gives 1.
qsizetype toEditor(const QString &body, qsizetype offset)
{
    const qsizetype end = std::clamp<qsizetype>(offset, 0, body.size());
    qsizetype pairs = 0;
    for (qsizetype i = 0; i < end && i + 1 < body.size(); ++i) {
        if (body[i] == u'\r' && body[i + 1] == u'\n') {
            if (i + 1 < end)
                ++pairs; // the whole pair lies before the offset
            else
                return i - pairs; // the offset falls inside the pair
            ++i;
        }
    }
    return end - pairs;
}

// For "a\nb" and CR LF, offset 2 passes one break with one extra unit and gives 3; with one-unit
// endings nothing is added.
qsizetype toBody(const QString &editorText, qsizetype offset, DocumentLineEnding lineEnding)
{
    const qsizetype end = std::clamp<qsizetype>(offset, 0, editorText.size());
    const qsizetype extra = lineBreakText(lineEnding).size() - 1;
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < end; ++i)
        breaks += isLineBreak(editorText[i]);
    return end + breaks * extra;
}

} // namespace ulvo::LineBreakOffsets
