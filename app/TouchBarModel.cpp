/*
 * Supplies the touch bar's fixed item list and customization identifier, and turns the run state
 * into button states, so that after setRunning() exactly one of Run and Stop is enabled.
 */
#include "app/TouchBarModel.h"

#include "app/AppIdentity.h"

namespace ulvo {

QStringList TouchBarModel::defaultItemIdentifiers()
{
    return {QStringLiteral("runButton"), QStringLiteral("stopButton"),
            QStringLiteral("paneSelectorControl"), QStringLiteral("fixedSpaceSmall"),
            QStringLiteral("otherItemsProxy")};
}

QString TouchBarModel::customizationIdentifier()
{
    return appidentity::kBundleIdentifier + QStringLiteral(".mainWindowTouchBar");
}

void TouchBarModel::setRunning(bool running)
{
    m_runEnabled = !running;
    m_stopEnabled = running;
}

} // namespace ulvo
