#include "canvas/CanvasZoom.h"

#include "records/OptionHolder.h"

#include <algorithm>
#include <cmath>

namespace ulvo::canvaszoom {

namespace {

const QString zoomKey = QStringLiteral("project.options.zoomLevel");

} // namespace

double clampMagnification(double magnification)
{
    return std::clamp(magnification, minimumMagnification, maximumMagnification);
}

double wheelMagnification(double current, double deltaY, bool preciseDeltas)
{
    double d = deltaY * stepPerUnit;
    if (!preciseDeltas)
        d *= lineScroll;
    return clampMagnification(std::exp2(std::log2(current) + d));
}

int steppedPercentage(int storedPercentage, bool zoomIn)
{
    const int p = storedPercentage + (zoomIn ? 10 : -10);
    if (p * 0.01 < minimumMagnification)
        return int(std::trunc(minimumMagnification * 100));
    if (p * 0.01 > maximumMagnification)
        return int(std::trunc(maximumMagnification * 100));
    return p;
}

int roundedPercentage(double magnification)
{
    return int(std::round(magnification * 100));
}

int storedPercentage(const std::shared_ptr<OptionHolder> &projectOptions)
{
    // A project saved without a zoom (or with a broken one) opens at 100 per cent: reading it as
    // 0 would shrink the canvas to the minimum and show "0%".
    if (!projectOptions)
        return 100;
    const qint64 stored = projectOptions->intValue(zoomKey);
    return stored > 0 && stored <= 100000 ? int(stored) : 100;
}

} // namespace ulvo::canvaszoom
