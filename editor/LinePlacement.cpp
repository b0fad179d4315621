#include "editor/LinePlacement.h"

#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace ulvo {

LinePlacement LinePlacement::of(const QTextLine &line, QTextBlockFormat::LineHeightTypes rule,
                                qreal lineHeight)
{
    // The height Qt's plain-text layout gives the line: a negative leading pulls lines closer.
    qreal natural = line.height();
    if (line.leading() < 0)
        natural += std::ceil(line.leading());
    qreal height = natural;
    if (rule == QTextBlockFormat::FixedHeight)
        height = lineHeight;
    else if (rule == QTextBlockFormat::MinimumHeight)
        height = std::max(natural, lineHeight);
    return {height, std::max<qreal>(height - natural, 0)};
}

} // namespace ulvo
