#pragma once

#include <QColor>
#include <QString>

#include <memory>

namespace ulvo {

class Node;
class PropertyProtocol;

// What a Request node shows on the canvas, answered by the request family, which installs its
// display at start-up: the canvas knows Request nodes only by their kind and their stored
// property "requestnode.property". Calls arrive on the main thread, except redrawsMethod(),
// which is asked on the thread that wrote the property.
class RequestNodeDisplay
{
public:
    // The badge of an HTTP method: its short label ("GET", "DEL" ...) and colour.
    struct Badge
    {
        QString shortLabel;
        QColor color;
    };

    virtual ~RequestNodeDisplay() = default;

    virtual Badge badge(const Node &node) const = 0;
    // The URL as typed, template tokens unresolved.
    virtual QString url(const Node &node) const = 0;
    // Whether this notification of the node's "requestnode.property" asks observers to repaint
    // the method badge.
    virtual bool redrawsMethod(const PropertyProtocol &property) const = 0;

    static void install(std::shared_ptr<const RequestNodeDisplay> display);
    // The installed display, or none.
    static std::shared_ptr<const RequestNodeDisplay> installed();
};

} // namespace ulvo
