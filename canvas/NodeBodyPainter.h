#pragma once

#include <QColor>

class QPainter;
class QPainterPath;

namespace ulvo {

// The colours of a node's body and whether it shows the selection outline.
struct NodeBodyLook
{
    QColor fill;
    QColor shadow;
    QColor selection;
    bool selected = false;
};

// Draws a node's body: a soft shadow around its outline, the fill and, when selected, the
// selection outline inside it. On a raster painter that only scales and moves, a body is drawn
// once per outline, look, scale and sub-pixel offset and copied from then on: the nodes of a
// canvas mostly share their outline, and stroking every node's shadow is what a frame that shows
// them all (a small zoom, the first frame after a zoom step) would otherwise spend its time on.
// The copy lands on the same device pixels as drawing it would. Main thread only.
class NodeBodyPainter
{
public:
    static void paint(QPainter *painter, const QPainterPath &outline, const NodeBodyLook &look);
    // Draws without keeping a copy (printing, recordings, transforms that rotate or shear).
    static void paintDirectly(QPainter *painter, const QPainterPath &outline,
                              const NodeBodyLook &look);
};

} // namespace ulvo
