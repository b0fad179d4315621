#pragma once

#include "canvas/NodeView.h"

#include <QGraphicsObject>

namespace ulvo {

class NoteNodeView;

// The resize handle in a note's lower right corner, shown while the note is selected.
class NoteDragHandle : public QGraphicsObject
{
    Q_OBJECT

public:
    explicit NoteDragHandle(NoteNodeView *noteView);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

// The view of a Label node: a free-text note without body or ports, drawn above the other node
// views, resizable with its handle. Its text and size live in the node's "labelnode.property"
// record ({"note": {"body": ...}, "width": ..., "height": ...}), read and written by key. It is
// shown at least as large as its text needs (up to 340 wide before lines wrap, and within
// 700 × 600), so a note is never cut to its first words.
class NoteNodeView : public NodeView
{
    Q_OBJECT

public:
    // The note's text as drawn: the body without trailing white space ("Label" without a note).
    QString text() const { return m_text; }
    // The font the text is drawn in.
    static QFont textFont();
    NoteDragHandle *dragHandle() const { return m_dragHandle; }
    // Draw the grey border even when the note has text.
    void setShouldAlwaysDrawBorder(bool always);

    // Grows the frame by (dx, dy), keeps the note at least 10 from the canvas's edges and
    // stores the new width and then the new height in the node's record.
    void resize(double deltaX, double deltaY);
    // Fades the handle in or out over 0.3 seconds.
    void setHandleVisible(bool visible);

    void setSelected(bool selected) override;
    double stackingLayer() const override { return 101.0; }

    void mouseDown(const CanvasMouseEvent &event) override;
    void mouseDragged(const CanvasMouseEvent &event) override;
    void mouseUp(const CanvasMouseEvent &event) override;

protected:
    friend class NodeView;
    using NodeView::NodeView;

    void setupViews() override;
    void observeProperties() override;
    void applyPropertyChange(const PropertyChange &change) override;
    QSizeF intrinsicSize() const override;
    bool widthFollowsContent() const override { return false; }
    void frameSizeDidChange() override;
    void paintContent(QPainter *painter) override;

private:
    std::shared_ptr<PropertyProtocol> noteProperty() const;
    void readText();
    void storeSize(const char *key, double value);

    QString m_text = QStringLiteral("Label");
    // The size the user gave the note (stored in its record); it shows larger where its text
    // needs more.
    QSizeF m_userSize;
    NoteDragHandle *m_dragHandle = nullptr;
    bool m_shouldAlwaysDrawBorder = false;
    bool m_resizing = false;
};

// The text without the white space and line breaks at its end; leading characters stay.
QString trimmingTrailingWhitespace(const QString &text);

} // namespace ulvo
