#pragma once

#include "graph/NodeType.h"

#include <QPixmap>

namespace ulvo {

// How a node kind looks in the picker: a miniature of the node as the canvas draws it, so the
// list shows what a pick will add.
class NodePickerItemView
{
public:
    // Size of a miniature and of the selection strip at its left edge (points).
    static constexpr int width = 275;
    static constexpr int height = 56;
    static constexpr int stripWidth = 10;

    // The miniature of `type`: a fresh node of the kind drawn by its canvas view, scaled into the
    // row with a margin of 10 (18 on the left for a note, whose border is always drawn). Empty
    // for a kind that no family registered.
    static QPixmap miniature(NodeType type);
    // The image of a node view: the frame of a node of `type` at twice its size, or empty.
    static QImage snapshot(NodeType type);
    static int leftInset(NodeType type) { return type == NodeType::Label ? 18 : 10; }
};

} // namespace ulvo
