#pragma once

#include "canvas/LinkGeometry.h"
#include "canvas/PortView.h"
#include "canvas/Selectable.h"

#include <QGraphicsItem>
#include <QHashFunctions>

#include <memory>
#include <optional>

namespace ulvo {

class Link;
class LinkContainer;

// A link's identity on the canvas: the ids of its two ports, as parts (cheap to hash).
struct LinkIdentity
{
    PortKey from;
    PortKey to;

    bool operator==(const LinkIdentity &) const = default;
    static LinkIdentity of(const Link &link);
};

inline size_t qHash(const LinkIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.from, identity.to);
}

// The drawing and selection record of one link, or of the link being dragged out of a port
// (then it has no link and its to-end is a virtual port view following the pointer).
//
// An item of the canvas's scene, in the link container's layer above the node views. It shares the
// two port views it joins and holds its link weakly: the project owns links. Main thread only.
class LinkView : public QGraphicsItem, public Selectable
{
public:
    LinkView(LinkContainer *container, std::shared_ptr<PortView> portFrom,
             std::shared_ptr<PortView> portTo, const std::shared_ptr<Link> &link);
    ~LinkView() override;

    const std::shared_ptr<PortView> &portFrom() const { return m_portFrom; }
    const std::shared_ptr<PortView> &portTo() const { return m_portTo; }
    std::shared_ptr<Link> link() const { return m_link.lock(); }
    // The identity of the link it was made for; none for a dragged link.
    const std::optional<LinkIdentity> &identity() const { return m_identity; }

    bool selected() const override { return m_selected; }
    void setSelected(bool selected) override;
    LinkView *asLinkView() override { return this; }

    // The two ends in canvas coordinates (the virtual end moved by (-6, -8)); none while a port
    // view has no frame.
    std::optional<QRectF> fromRect() const;
    std::optional<QRectF> toRect() const;
    // The curve as of the last updateGeometry(): built once per move of an end, not per paint.
    const std::optional<LinkCurve> &curve() const { return m_curve; }

    // What the rubber band must enclose to select the link; none while an end has no frame.
    std::optional<QRectF> selectionRect() const;

    // Equal when both links are gone, or both links are equal.
    bool isEqual(const LinkView &other) const;
    // "linkView <link> selected: true|false", or "No link".
    QString description() const;

    // Takes the current positions of its ends and rebuilds the curve: call after a port view or
    // node view moved.
    void updateGeometry();

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    std::optional<LinkCurve> computeCurve() const;
    QRectF computeBounds() const;

    LinkContainer *m_container;
    std::shared_ptr<PortView> m_portFrom;
    std::shared_ptr<PortView> m_portTo;
    std::weak_ptr<Link> m_link;
    std::optional<LinkIdentity> m_identity;
    bool m_selected = false;
    std::optional<LinkCurve> m_curve;
    // The drawn line: the curve without the discs around its ends.
    QPainterPath m_line;
    QRectF m_bounds;
};

} // namespace ulvo
