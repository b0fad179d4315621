#pragma once

#include <QString>

#include <algorithm>

namespace ulvo {

// How large a result computed from outside input may grow next to that input: a selection from
// a response body, the matches of a pattern in it, a template filled with values from it. Each
// of these can repeat one part of the input many times (a subtree selected once per level it is
// nested in, captures that each hold the rest of the text, a token written a hundred thousand
// times that names a large value), so a megabyte of input could take gigabytes. Real results stay
// within a few times their input. Callers measure a result while they compute it, in the units
// they measure the input in, and refuse it as soon as it passes `limit()`, before its text is
// built.
struct GrowthBound
{
    // Results up to this size pass whatever their input: small inputs may grow freely.
    qsizetype allowance = qsizetype(1) << 20;
    // Past the allowance, a result may be this many times its input…
    qsizetype growth = 32;
    // …but no larger than this, unless the input itself is: a result no larger than its input
    // always passes.
    qsizetype ceiling = qsizetype(64) << 20;

    constexpr qsizetype limit(qsizetype inputSize) const
    {
        const qsizetype grown = inputSize > ceiling / growth ? ceiling : inputSize * growth;
        return std::max(inputSize, std::min(std::max(allowance, grown), ceiling));
    }

    // How a result measured past the limit compares with its input, for a message: "at least 40
    // times the size of the document" (`input` naming it "the document"). The count is a lower
    // bound, since measuring stops once the limit is passed, and it is given from 2 on; a larger
    // input, stopped by the ceiling, gives "larger than the document".
    static QString comparison(qsizetype measured, qsizetype inputSize, const QString &input)
    {
        const qsizetype times = measured / std::max<qsizetype>(inputSize, 1);
        if (times < 2)
            return QStringLiteral("larger than %1").arg(input);
        return QStringLiteral("at least %1 times the size of %2").arg(times).arg(input);
    }
};

} // namespace ulvo
