/*
 * Turns the base class's Intermediate verdict into Invalid and passes its other verdicts on
 * unchanged.
 */
#include "documents/ui/BoundedIntegerFormatter.h"

namespace ulvo {

QValidator::State BoundedIntegerFormatter::validate(QString &input, int &pos) const
{
    const State state = MinMaxIntegerFormatter::validate(input, pos);
    return state == Intermediate ? Invalid : state;
}

} // namespace ulvo
