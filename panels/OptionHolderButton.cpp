#include "panels/OptionHolderButton.h"

namespace ulvo {

void OptionHolderButton::applyOptionAction() const
{
    if (!optionAction)
        return;
    for (const GridRow &row : rows)
        row.setHidden(!isChecked());
}

} // namespace ulvo
