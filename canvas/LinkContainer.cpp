#include "canvas/LinkContainer.h"

#include "platform/theme/NamedColors.h"

#include <QGraphicsScene>

namespace ulvo {

namespace {

// Links are drawn over the node views (0 and up, below 1) and under notes (101 and up) and the
// rubber band.
constexpr double linkLayer = 100.0;

} // namespace

// Draws nothing itself. It promises the scene that its children stay inside its bounds, so the
// scene indexes the layer alone and visits its children only while drawing and hit-testing it.
// Its bounds reach far past any canvas: a link is drawn wherever its ends are.
class LinkContainer::Layer : public QGraphicsItem
{
public:
    Layer()
    {
        setFlags(ItemHasNoContents | ItemContainsChildrenInShape);
        setAcceptedMouseButtons(Qt::NoButton);
        setZValue(linkLayer);
    }

    QRectF boundingRect() const override { return {-1e7, -1e7, 2e7, 2e7}; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

LinkColors LinkColors::current()
{
    auto named = [](const char *name) { return NamedColors::color(QLatin1String(name)); };
    return {named("lineSelectedColor"),
            named("lineEnabledColor"),
            named("systemBlue"),
            named("lineDisabledColor"),
            named("connectionDisabledColor"),
            named("connectionEnabledColor")};
}

LinkContainer::LinkContainer(QGraphicsScene *scene)
    : m_scene(scene), m_colors(LinkColors::current())
{}

void LinkContainer::reloadColors()
{
    m_colors = LinkColors::current();
    for (LinkView *view : std::as_const(m_links))
        view->update();
}

void LinkContainer::add(LinkView *view)
{
    // A link's view is found by its identity; only the dragged link, which has none, is looked
    // for in the list (a list search per link would make opening a large project quadratic).
    if (const auto &identity = view->identity()) {
        if (m_byIdentity.contains(*identity))
            return;
        m_byIdentity.insert(*identity, view);
    } else if (m_links.contains(view)) {
        return;
    }
    m_links.append(view);
    if (!m_layer) {
        m_layer = new Layer;
        m_scene->addItem(m_layer);
    }
    if (view->parentItem() != m_layer)
        view->setParentItem(m_layer);
}

void LinkContainer::remove(LinkView *view)
{
    if (!m_links.removeOne(view))
        return;
    if (const auto &identity = view->identity(); identity && m_byIdentity.value(*identity) == view)
        m_byIdentity.remove(*identity);
    if (view->scene() == m_scene)
        m_scene->removeItem(view);
}

void LinkContainer::forgetAll()
{
    m_links.clear();
    m_byIdentity.clear();
    m_layer = nullptr;
}

LinkView *LinkContainer::linkView(const QPointF &point) const
{
    for (LinkView *view : m_links) {
        if (!view->boundingRect().contains(point))
            continue;
        if (const std::optional<LinkCurve> curve = view->curve();
            curve && linkContains(*curve, point))
            return view;
    }
    return nullptr;
}

} // namespace ulvo
