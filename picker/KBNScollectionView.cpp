/*
 * Adds Return and drag handling to a plain list view and leaves the meaning of both to the picker
 * set through setPicker. A drag runs over two handlers: the press stores where the pointer went
 * down, and startDrag later uses that point to place the image under the pointer.
 */
#include "picker/KBNScollectionView.h"

#include "picker/NodePickerCollectionController.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace ulvo {

KBNScollectionView::KBNScollectionView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("collectionView"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

void KBNScollectionView::keyPressEvent(QKeyEvent *event)
{
    // Without a picker, Return falls through to the list view's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_picker) {
        m_picker->confirmSelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void KBNScollectionView::mousePressEvent(QMouseEvent *event)
{
    // The point is kept in viewport coordinates, the same ones visualRect uses, so the two can be
    // subtracted in startDrag. A press at (40, 130) on an entry whose corner is (0, 120) gives the
    // hot spot (40, 10).
    m_pressPoint = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void KBNScollectionView::startDrag(Qt::DropActions)
{
    const QModelIndex index = currentIndex();
    if (!m_picker || !index.isValid() || !(model()->flags(index) & Qt::ItemIsDragEnabled))
        return;
    const QRect rect = visualRect(index);
    // The canvas places the node where the image's corner is, so it needs the pointer's place
    // in the image.
    const QPoint hotSpot = m_pressPoint - rect.topLeft();
    std::unique_ptr<QMimeData> mime = m_picker->dragMimeData(hotSpot);
    if (!mime)
        return;
    // The drag takes over the released data, and Qt deletes the drag object itself once it is
    // over.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime.release());
    drag->setPixmap(viewport()->grab(rect));
    drag->setHotSpot(hotSpot);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace ulvo
