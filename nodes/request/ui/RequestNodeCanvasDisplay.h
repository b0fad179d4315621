#pragma once

#include "canvas/RequestNodeDisplay.h"

namespace ulvo {

// How the canvas shows a Request node: the badge of its stored method and its URL as typed, with
// the password of its user information masked. Installed by registerRequestPanels().
class RequestNodeCanvasDisplay : public RequestNodeDisplay
{
public:
    Badge badge(const Node &node) const override;
    QString url(const Node &node) const override;
    // True for the notification the panel sends when the user picks another method.
    bool redrawsMethod(const PropertyProtocol &property) const override;
};

} // namespace ulvo
