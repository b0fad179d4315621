#pragma once

#include "records/OptionFlag.h"
#include "records/QvCollection.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <optional>

namespace ulvo {

// The rows of a collection editor: per row the key, value and description texts, the row's
// flags and the collection element it edits (none for a row added in the editor until it is
// first stored). Columns: 0 options (enabled check box), 1 Key, 2 Value, 3 Description.
//
// Rows keep their element, so storing them (makeElements) updates the same elements in place:
// ids and aliases stay, and a value is only written when its text changed, so a sealed value
// (which reads empty) stays sealed unless the user typed a new one.
//
// Rows move by dragging within one table only: the drag data names the row and the model that
// made it, and a drop from anywhere else is refused.
class CollectionEditorModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { OptionsColumn = 0, KeyColumn = 1, ValueColumn = 2, DescriptionColumn = 3 };
    static constexpr int columns = 4;

    struct Row
    {
        QString key;
        QString value;
        QString descr;
        QList<OptionFlag> flags;
        QvCollectionElementPtr element;
        // The element came from the loaded collection: such a row is stored even when blank.
        bool loaded = false;

        // Key and value are blank (the description is not looked at).
        bool isEmpty() const;
    };

    // The drag type: the dragged row's position in decimal digits.
    static const QString rowMimeType;
    // Which model made the drag data.
    static const QString sourceMimeType;

    explicit CollectionEditorModel(QObject *parent = nullptr);

    // Flags the Value cells honour (and the popover offers): secure and variables by default.
    QList<OptionFlag> enabledFlags() const { return m_enabledFlags; }
    void setEnabledFlags(const QList<OptionFlag> &flags);

    const QList<Row> &rows() const { return m_rows; }
    const Row &row(int index) const { return m_rows.at(index); }
    // Replaces every row with the collection's elements (no empty row appended).
    void setElements(const QvCollection &collection);
    // The rows as a collection of the loaded type, leaving out the trailing row while it is
    // the editor's own blank row.
    QvCollection makeElements();
    // Appends a blank row (flags enabled, variables) when there is none or the last row is not
    // empty; says whether it did.
    bool appendEmptyRowIfNeeded();
    // Removes the rows at `indexes` (any order, duplicates ignored), from the last one up.
    void removeRowsAt(QList<int> indexes);
    void setRowFlags(int row, const QList<OptionFlag> &flags);
    // The row's flags that the Value cell honours.
    QList<OptionFlag> valueFlags(int row) const;
    bool isSecureValue(int row) const;
    // Moves row `from` to the gap before row `gap`, as a drop between rows does.
    bool moveRowToGap(int from, int gap);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

signals:
    // The rows changed through the user (text, enabled, flags, move, removal, addition).
    void edited();

private:
    // The row a drop names, when the drop comes from this model and names one of its rows.
    std::optional<int> droppedRow(const QMimeData *data) const;
    // The last position a row may move to: above the trailing blank row.
    int lastGap() const;
    bool isTrailingBlankRow(int row) const;

    QList<Row> m_rows;
    QList<OptionFlag> m_enabledFlags{OptionFlag::secure, OptionFlag::variable};
    QvCollectionType m_type = QvCollectionType::dictionary;
    const QString m_sourceId;
};

} // namespace ulvo
