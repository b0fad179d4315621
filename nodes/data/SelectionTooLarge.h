#pragma once

#include "base/GrowthBound.h"

#include <QString>

namespace ulvo {

// How large the selection of a JSONPath or XPath query may be next to the document it selects
// from. Real queries select at most a few times the document (`$..*` gives each value once per
// level it is nested in); a query that picks a deep subtree once per level of a hostile document
// would select gigabytes. A selection no larger than the document always passes.
inline constexpr GrowthBound kSelectionGrowth;

// A selection refused for its size, measured up to where it passed kSelectionGrowth, next to the
// document it was selected from, in the same units.
struct SelectionTooLarge
{
    qsizetype measuredLength = 0;
    qsizetype documentLength = 0;

    // "The selection is at least 40 times the size of the document; it is not shown."
    QString reason() const
    {
        return QStringLiteral("The selection is %1; it is not shown.")
            .arg(GrowthBound::comparison(measuredLength, documentLength,
                                         QStringLiteral("the document")));
    }
};

} // namespace ulvo
