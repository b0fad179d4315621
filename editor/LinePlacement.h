#pragma once

#include <QTextBlockFormat>

class QTextLine;

namespace ulvo {

// Where a laid-out line goes under a paragraph's line-height rule: the height it takes and how
// far below its top the text sits. A line made taller than its font keeps its text at the
// bottom, as styled text elsewhere on the desktop does. Fixed and minimum heights are honoured;
// any other rule leaves the line as tall as its font.
//
// Shared by the layouts that honour line heights themselves (the code editors' and the
// output's), so a line of code stands the same wherever it is shown.
struct LinePlacement
{
    qreal height = 0;
    qreal textOffset = 0;

    [[nodiscard]] static LinePlacement of(const QTextLine &line,
                                          QTextBlockFormat::LineHeightTypes rule, qreal lineHeight);
};

} // namespace ulvo
