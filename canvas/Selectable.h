#pragma once

namespace ulvo {

class LinkView;
class NodeView;

// Everything that can be selected on the canvas: node views and link views. Ports are never
// selected, only hovered. Setting the flag makes the item show or drop its selected look.
class Selectable
{
public:
    virtual ~Selectable() = default;
    virtual bool selected() const = 0;
    virtual void setSelected(bool selected) = 0;

    // The kind of item, without a cast.
    virtual NodeView *asNodeView() { return nullptr; }
    virtual LinkView *asLinkView() { return nullptr; }
};

} // namespace ulvo
