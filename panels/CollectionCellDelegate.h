#pragma once

#include "records/AutoCompleteEntry.h"

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

namespace ulvo {

class CollectionEditorModel;
class CollectionEditorTable;

// Draws and edits the cells of the collection editor. The options column shows the row's
// enabled check box, a drag handle and the gear that opens the row's flags; a selected row gets
// a 4-point bar at its left edge and nothing else. Key, Value and Description cells show one
// line (a secure value masked, a value with variables with its tokens marked) and are edited
// in a RowEditTextField, or a SecureRowEditTextField for a secure value. Every keystroke is
// written to the model; Tab and Return are handed to the table, except that Return (and Escape)
// go to an open completion popup. Once given completion sources, Key cells and the Value cells
// of rows with the variable flag complete template variables from them.
class CollectionCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CollectionCellDelegate(CollectionEditorTable *table, CollectionEditorModel *model);

    // Where the options cell draws its parts, within the cell's rectangle.
    static QRect checkRect(const QRect &cell);
    static QRect dragHandleRect(const QRect &cell);
    static QRect gearRect(const QRect &cell);

    // What Key cells and variable Value cells complete; the open cell follows at once.
    void setAutoCompleteDataSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    // The gear of `row` was clicked; `anchor` is the gear in the table's viewport.
    void gearClicked(int row, const QRect &anchor);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void commitSender();
    void paintOptions(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;
    void paintText(QPainter *painter, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const;

    bool completes(const QModelIndex &index) const;

    CollectionEditorTable *m_table;
    CollectionEditorModel *m_model;
    // None until the owner hands sources over: a table nobody gave sources offers no popup.
    std::optional<QList<std::shared_ptr<AutoCompleteDataSource>>> m_sources;
};

} // namespace ulvo
