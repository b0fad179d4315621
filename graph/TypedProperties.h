#pragma once

#include "graph/Property.h"

#include <QPointF>
#include <QString>

namespace ulvo {

// The typed properties of the base node. They add nothing to Property; their classes exist so
// that a node finds its default properties by class and key.

class StringProperty : public Property<QString>
{
public:
    using Property<QString>::Property;
};

class BooleanProperty : public Property<bool>
{
public:
    using Property<bool>::Property;
};

// A node's top-left position on the canvas (x to the right, y downwards).
class CanvasOriginProperty : public Property<QPointF>
{
public:
    using Property<QPointF>::Property;
};

} // namespace ulvo
