#include "panels/InspectableController.h"

#include <QApplication>

namespace ulvo {

InspectableController::~InspectableController()
{
    // A focused field ends its edit now, while this is still a panel: when ~QWidget closes the
    // window later, the field's last report would reach a half-destroyed object.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
}

} // namespace ulvo
