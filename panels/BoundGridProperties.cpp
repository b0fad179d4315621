#include "panels/BoundGridProperties.h"

#include "panels/UIPropertyHelper.h"

namespace ulvo {

BoundGridProperties::~BoundGridProperties()
{
    // The focus leaves the panel's fields while the bases are destroyed, and a field whose edit
    // ends stores once more; by then the panel can no longer be asked, and the binder writes as
    // it would for a holder without a panel (the holder is held weakly).
    for (auto *binder : findChildren<UIPropertyHelper *>(Qt::FindDirectChildrenOnly))
        binder->setWriteGate({});
}

UIPropertyHelper *BoundGridProperties::bind(const std::shared_ptr<OptionHolder> &holder)
{
    auto *binder = new UIPropertyHelper(holder, this);
    // The binder is the panel's child; the destructor lets go of the gate before the panel is
    // half destroyed.
    binder->setWriteGate([this] { return canWrite(); });
    connect(binder, &UIPropertyHelper::propertyChanged, this,
            &InspectableController::documentEdited);
    return binder;
}

} // namespace ulvo
