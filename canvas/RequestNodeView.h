#pragma once

#include "canvas/NodeView.h"
#include "canvas/RequestNodeDisplay.h"

namespace ulvo {

// The view of a Request node: a badge with its HTTP method followed by its label or, without
// one, its URL. Body, ports, hit tests and pointer handling are those of NodeView.
class RequestNodeView : public NodeView
{
    Q_OBJECT

public:
    // The node's method badge; GET's when the node or the request display is missing.
    RequestNodeDisplay::Badge method() const;
    // The URL trimmed of white space; "request" when there is none.
    QString urlTitle() const;
    // The badge as last taken, and whether it shows the method's colour (else black).
    const RequestNodeDisplay::Badge &badge() const { return m_badge; }
    bool badgeEnabled() const { return m_badgeEnabled; }
    // The font of the badge's short label, which fits its 36 × 15 points.
    static QFont badgeFont();

protected:
    friend class NodeView;
    using NodeView::NodeView;

    void setupViews() override;
    void observeProperties() override;
    PropertyChange describeChange(PropertyProtocol &property) const override;
    void applyPropertyChange(const PropertyChange &change) override;
    QSizeF intrinsicSize() const override;
    void paintContent(QPainter *painter) override;

private:
    void takeBadge();
    QString title() const;

    RequestNodeDisplay::Badge m_badge;
    bool m_badgeEnabled = false;
};

} // namespace ulvo
