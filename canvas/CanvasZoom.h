#pragma once

#include <memory>

namespace ulvo {

class OptionHolder;

// The zoom of a canvas: its limits, the wheel's logarithmic curve and the percentage a project
// stores under "project.options.zoomLevel" (magnification = percentage × 0.01).
namespace canvaszoom {

inline constexpr double minimumMagnification = 0.25;
inline constexpr double maximumMagnification = 4.0;
// A wheel step of 100 units doubles the magnification, -100 halves it, at every level.
inline constexpr double stepPerUnit = 0.01;
// How far one line of a wheel without precise deltas scrolls, in points.
inline constexpr double lineScroll = 10.0;

double clampMagnification(double magnification);
// The magnification after a zoom wheel step: 2^(log2(m) + deltaY × 0.01), the delta multiplied
// by the line scroll when it counts lines rather than points; within the limits.
double wheelMagnification(double current, double deltaY, bool preciseDeltas);
// The percentage after one zoom button step (10 up or down from the stored percentage), held
// within the limits with any fraction dropped.
int steppedPercentage(int storedPercentage, bool zoomIn);
// The magnification rounded to whole per cent (halves away from zero).
int roundedPercentage(double magnification);
// The percentage a project stores; 100 when it has none, or nothing that is a positive number.
int storedPercentage(const std::shared_ptr<OptionHolder> &projectOptions);

} // namespace canvaszoom
} // namespace ulvo
