#pragma once

#include "canvas/LinkView.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>

class QGraphicsScene;

namespace ulvo {

// The colours links are drawn in, from the application's named colours.
struct LinkColors
{
    QColor selectedLine;
    QColor enabledLine;
    QColor enabledAndSelectedLine;
    QColor disabledLine;
    QColor disabledConnection;
    QColor enabledConnection;

    static LinkColors current();
};

// Everything the canvas draws as links: the link views of the project's links and the link
// being dragged, in drawing and hit-testing order, with the colours they share. It puts the
// views into the canvas's scene and takes them out again; the canvas deletes them (all at once
// through its scene when it is cleared).
//
// The views are children of one layer item above the node views, which keeps them out of the
// scene's spatial index: a link across the canvas would sit in most of the index's cells, and
// thousands of them made opening a large project take seconds and hundreds of megabytes. The
// view still draws only the links in the exposed area, and the canvas hit-tests links itself.
class LinkContainer
{
public:
    explicit LinkContainer(QGraphicsScene *scene);

    const LinkColors &colors() const { return m_colors; }
    // Takes the colours of the current appearance and repaints every link.
    void reloadColors();

    const QList<LinkView *> &links() const { return m_links; }
    // Appends the view unless an equal one is already listed.
    void add(LinkView *view);
    void remove(LinkView *view);
    // Forgets every view and the layer without touching the scene, which is about to delete
    // them all.
    void forgetAll();

    // The first listed link whose curve, stroked 10 wide, holds the point.
    LinkView *linkView(const QPointF &point) const;

private:
    class Layer;

    QGraphicsScene *m_scene;
    // Owned by the scene; made when the first view is added.
    Layer *m_layer = nullptr;
    LinkColors m_colors;
    QList<LinkView *> m_links;
    QHash<LinkIdentity, LinkView *> m_byIdentity;
};

} // namespace ulvo
