#include "nodes/request/ui/RequestNodeCanvasDisplay.h"

#include "nodes/request/RequestNode.h"
#include "transfer/UlvoRequestTransfer.h"

namespace ulvo {

RequestNodeDisplay::Badge RequestNodeCanvasDisplay::badge(const Node &node) const
{
    const auto *request = dynamic_cast<const RequestNode *>(&node);
    const QvHttpMethod method =
        request ? request->requestProperty()->value().method : QvHttpMethod::Get;
    const QvHttpMethodPresentation shown = presentation(method);
    return {shown.shortLabel, QColor(shown.color)};
}

QString RequestNodeCanvasDisplay::url(const Node &node) const
{
    const auto *request = dynamic_cast<const RequestNode *>(&node);
    return request ? withMaskedPassword(request->requestProperty()->value().url) : QString();
}

bool RequestNodeCanvasDisplay::redrawsMethod(const PropertyProtocol &property) const
{
    const auto *request = dynamic_cast<const RequestNodeProperty *>(&property);
    return request && request->uiShouldRedrawMethod;
}

} // namespace ulvo
