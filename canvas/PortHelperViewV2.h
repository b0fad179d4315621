#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;

namespace ulvo {

class Port;
class Project;
class HelpTextView;
class TruncatingLabel;

// The coloured dot that tells whether a dragged link would be accepted.
class LinkValidityNotifier : public QWidget
{
public:
    enum class ValidityState { valid, invalid, canBeReplaced, inactive };

    explicit LinkValidityNotifier(QWidget *parent = nullptr);

    ValidityState state() const { return m_state; }
    void setState(ValidityState state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ValidityState m_state = ValidityState::inactive;
};

// The corner of the canvas pane in which the port help panel sits; the application setting
// "global.options.helperPosition" holds its raw value.
enum class PortHelperPosition { topleft = 0, topright = 1, bottomleft = 2, bottomright = 3 };

std::optional<PortHelperPosition> portHelperPositionFromRawValue(int raw);
// "Top left", "Top right", "Bottom left", "Bottom right".
QString portHelperPositionDescription(PortHelperPosition position);

// The panel in a corner of the canvas pane that tells what the port under the pointer is (the
// title of its type, its help text, its node's id and label) and, while a link
// is dragged from another port, whether a link between the two would be accepted: "Valid",
// "Invalid" (with the reason, and what to put between ports that carry different things) or
// "Replaces current link". The canvas controller places, shows and fades it; clicks pass
// through it to the canvas. Main thread only.
class PortHelperViewV2 : public QWidget
{
    Q_OBJECT

public:
    explicit PortHelperViewV2(QWidget *parent = nullptr);
    ~PortHelperViewV2() override;

    void show(const Port &port);
    // Shows and returns whether the link from `from` (where the drag started) to `to` would be
    // accepted, by the same check a release performs. Changes nothing.
    LinkValidityNotifier::ValidityState showLinkValidity(const Project &project,
                                                         const std::shared_ptr<Port> &from,
                                                         const std::shared_ptr<Port> &to);
    void clearConnection();

    QString header() const;
    QString descriptionText() const;
    // The port's node: its id, and beside it its label (empty when it has none).
    QString nodeId() const;
    QString nodeLabel() const;
    QString connectionText() const;
    // Why a dragged link would be refused; empty unless the panel says "Invalid".
    QString connectionReason() const;
    bool connectionShown() const;
    LinkValidityNotifier::ValidityState validity() const;

    // Whether the panel is meant to be visible, and its opacity (which fades).
    bool panelVisible() const { return m_panelVisible; }
    void setPanelVisible(bool visible) { m_panelVisible = visible; }
    double alpha() const;
    // Fades to the opacity over a short animation, or sets it at once.
    void fadeTo(double alpha);
    void setAlpha(double alpha);

    // The pointer moved onto or off the panel: it fades to 0.2 so what lies under it shows, and
    // back to 1.
    bool mouseOver() const { return m_mouseOver; }
    void setMouseOver(bool over);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitHeight();

    QLabel *m_portHeader;
    HelpTextView *m_portDescription;
    QLabel *m_portConnection;
    QLabel *m_connectionReason;
    QLabel *m_nodeIdField;
    TruncatingLabel *m_nodeLabelField;
    LinkValidityNotifier *m_linkValidityNotifier;
    QWidget *m_portConnectionStack;
    QGraphicsOpacityEffect *m_opacity;
    bool m_mouseOver = false;
    bool m_panelVisible = false;
};

} // namespace ulvo
