#pragma once

#include <QPainterPath>
#include <QString>
#include <QWidget>

namespace ulvo {

// A snippet's tile: a blue card with rounded top corners and a serrated bottom edge, like a
// torn-off ticket, with the snippet's name in white.
class SnippetView : public QWidget
{
    Q_OBJECT

public:
    explicit SnippetView(QString label, QWidget *parent = nullptr);

    const QString &label() const { return m_label; }
    void setLabel(const QString &label);

    // 36 points high; as wide as the label in the tile's measuring font plus 40 points.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The card's outline in a rectangle of `size`, and in `labelWidth` the width of the part
    // that holds the label (where the teeth end).
    static QPainterPath tilePath(const QSizeF &size, qreal *labelWidth = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
};

} // namespace ulvo
