#pragma once

#include <QListView>
#include <QPoint>
#include <QPointer>

namespace ulvo {

class NodePickerCollectionController;

// The picker's list: one column of entries under their section headers. Return confirms the
// selected entry; dragging an entry carries it to a canvas as drag data the canvas checks.
class KBNScollectionView : public QListView
{
    Q_OBJECT

public:
    explicit KBNScollectionView(QWidget *parent = nullptr);

    void setPicker(NodePickerCollectionController *picker) { m_picker = picker; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QPointer<NodePickerCollectionController> m_picker;
    QPoint m_pressPoint;
};

} // namespace ulvo
