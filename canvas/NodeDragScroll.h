#pragma once

#include <QGraphicsView>
#include <QPixmap>
#include <QTransform>

class QScrollBar;

#include <memory>

namespace ulvo {

class NodeCanvas;
class CanvasDragDelegate;

// The scroll view around the canvas: scrolling, zoom by Ctrl and the wheel about the pointer,
// the background with its grid marks, the centring of a canvas smaller than the visible area,
// and the drop target for node kinds and snippets dragged from the node picker. The zoom level
// itself is the controller's (it stores it in the project).
//
// The view keeps its background (colour and grid) drawn over the whole viewport and paints it
// from there: a scroll draws the strip it uncovers, and only a zoom, a resize or `redrawGrid()`
// draws it whole again. Nodes moving, links drawn and the canvas growing leave it be.
class NodeDragScroll : public QGraphicsView
{
    Q_OBJECT

public:
    explicit NodeDragScroll(NodeCanvas *canvas, QWidget *parent = nullptr);

    NodeCanvas *canvas() const { return m_canvas; }
    void setDelegate(CanvasDragDelegate *delegate) { m_delegate = delegate; }

    double magnification() const;
    // Sets the magnification (within its limits), keeping the canvas point `centre` where it is
    // in the view.
    void setMagnification(double magnification, const QPointF &centre);
    void setMagnification(double magnification);
    // Draws the background again after the grid setting or the appearance changed.
    void redrawGrid();
    // The scrollers shown over the canvas's edges.
    QScrollBar *overlayScroller(Qt::Orientation orientation) const;

signals:
    // After every wheel event, zooming or not: the controller rounds and stores the zoom.
    void liveMagnifyEnded();
    // The canvas scrolled (the port help panel hides).
    void scrolled();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void installOverlayScrollers();
    void placeOverlayScrollers();
    // Brings the kept background in line with the viewport transform `transform`.
    void keepBackground(const QTransform &transform);

    // The background as last drawn, viewport-sized in device pixels, and the viewport transform
    // it was drawn with; null until the first paint and after `redrawGrid()`.
    QPixmap m_background;
    QTransform m_backgroundTransform;

    NodeCanvas *m_canvas;
    QScrollBar *m_horizontalOverlay = nullptr;
    QScrollBar *m_verticalOverlay = nullptr;
    CanvasDragDelegate *m_delegate = nullptr;
};

} // namespace ulvo
