#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace ulvo {

class LineView;

// A bar-like surface with one-point border lines on the edges its user picks (`all` draws every
// edge) in `borderColor` ("primaryBorderColor" by default). It always shows a line along its
// top edge, whatever the settings, and fills itself with `backgroundColor`, else the named
// colour "toolbar".
class BorderView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool top READ top WRITE setTop)
    Q_PROPERTY(bool left READ left WRITE setLeft)
    Q_PROPERTY(bool right READ right WRITE setRight)
    Q_PROPERTY(bool bottom READ bottom WRITE setBottom)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)

public:
    explicit BorderView(QWidget *parent = nullptr);

    bool top() const { return m_top; }
    void setTop(bool on);
    bool left() const { return m_left; }
    void setLeft(bool on);
    bool right() const { return m_right; }
    void setRight(bool on);
    bool bottom() const { return m_bottom; }
    void setBottom(bool on);
    bool all() const { return m_all; }
    void setAll(bool on);
    // Invalid when none was set.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor borderColor() const;
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Draws the border lines; a subclass may draw others instead.
    virtual void drawBorders(QPainter &painter);

private:
    bool m_top = false;
    bool m_left = false;
    bool m_right = false;
    bool m_bottom = false;
    bool m_all = false;
    QColor m_backgroundColor;
    std::optional<QColor> m_borderColor;
    LineView *m_topLine = nullptr;
};

// A BorderView whose only line of its own is the bottom one (with `bottom` or `all`), inset by
// `padding` on both sides.
class EdgedBorderView : public BorderView
{
    Q_OBJECT

public:
    using BorderView::BorderView;

    qreal padding = 20;

protected:
    void drawBorders(QPainter &painter) override;
};

} // namespace ulvo
