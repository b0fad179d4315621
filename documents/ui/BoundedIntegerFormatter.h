#pragma once

#include "panels/NumberFormatters.h"

namespace ulvo {

// A whole number from `min` (0 or more) to `max`, refused keystroke by keystroke: with no sign
// to type and no lower bound to reach, a number out of range cannot become valid by typing on,
// so the keystroke that makes one is refused (the field then says inputRejected) instead of
// being stored and corrected when the edit ends.
class BoundedIntegerFormatter : public MinMaxIntegerFormatter
{
    Q_OBJECT

public:
    using MinMaxIntegerFormatter::MinMaxIntegerFormatter;

    State validate(QString &input, int &pos) const override;
};

} // namespace ulvo
