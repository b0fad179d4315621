/*
 * Shows completion results as a list of cells with the selected entry's help below. show() stores
 * the entries and builds the rows in the same order, so a row number is also an index into
 * m_entries, which selectedEntry() and the double-click handler rely on. The arrow keys only
 * change the list's current row; its currentRowChanged signal then runs selectionChanged(), which
 * redraws the old and new cells and refreshes the help. A choice by Return, Enter or double click
 * leaves through resultChosen().
 */
#include "editor/ui/EditorCompletionController.h"

#include "editor/ui/CompletionResultCell.h"
#include "platform/markdown/MarkdownPresets.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace ulvo {

EditorCompletionController::EditorCompletionController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("completionController"));
    setFixedWidth(popupWidth);
    setFocusPolicy(Qt::NoFocus);

    m_noVariablesMessage = new QLabel(QStringLiteral("No variables"));
    m_noVariablesMessage->setObjectName(QStringLiteral("noVariablesMessages"));
    m_noVariablesMessage->setFont(Fonts::systemFont(13, Fonts::Weight::SemiBold));
    m_noVariablesMessage->setAlignment(Qt::AlignCenter);
    m_noVariablesMessage->setMinimumHeight(30);
    m_noVariablesMessage->hide();

    m_tableview = new QListWidget;
    m_tableview->setObjectName(QStringLiteral("completionList"));
    m_tableview->setFocusPolicy(Qt::NoFocus);
    m_tableview->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all of them, which holds because show() gives every item
    // the same size hint.
    m_tableview->setUniformItemSizes(true);
    m_tableview->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableview->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Two pixels around each row: a row takes rowHeight + 4.
    m_tableview->setSpacing(2);
    m_tableview->setFixedHeight(40);
    QPalette listPalette = m_tableview->palette();
    listPalette.setColor(QPalette::Highlight,
                         NamedColors::color(QStringLiteral("selectedContentBackgroundColor")));
    // A list in a window that does not become active draws its selection from the Inactive group.
    listPalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         NamedColors::color(QStringLiteral("selectedContentBackgroundColor")));
    m_tableview->setPalette(listPalette);
    connect(m_tableview, &QListWidget::currentRowChanged, this,
            &EditorCompletionController::selectionChanged);
    connect(m_tableview, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = m_tableview->row(item);
        if (row >= 0 && row < m_entries.size())
            emit resultChosen(m_entries[row]);
    });

    m_descriptionText = new QTextEdit;
    m_descriptionText->setObjectName(QStringLiteral("descriptionText"));
    m_descriptionText->setReadOnly(true);
    m_descriptionText->setFocusPolicy(Qt::NoFocus);
    m_descriptionText->setFrameShape(QFrame::NoFrame);
    m_descriptionText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_descriptionText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_descriptionText->viewport()->setAutoFillBackground(false);
    m_descriptionText->setFont(Fonts::codeFont(12, Fonts::Weight::Medium));
    m_descriptionText->setFixedHeight(minimumDescriptionHeight);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("completionBottomBar"));
    bar->setMinimumHeight(30);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(10, 8, 10, 10);
    barLayout->addWidget(m_descriptionText);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);
    stack->addWidget(m_noVariablesMessage);
    stack->addWidget(m_tableview);
    stack->addWidget(bar);
}

void EditorCompletionController::show(const QList<AutoCompleteFilterResult> &entries)
{
    m_entries = entries;
    m_noVariablesMessage->setVisible(entries.isEmpty());
    // A row takes 24 pixels: 3 entries give 72, 9 would give 216 and are capped at 200, and no
    // entries give 0.
    m_tableview->setFixedHeight(std::min((rowHeight + 4) * int(entries.size()), maximumListHeight));

    // Clearing and selecting would emit currentRowChanged and run selectionChanged() in the middle
    // of the rebuild. With the signal blocked, its work is done by hand: the first cell is
    // configured as selected, m_currentSelectedRow is set and the help is refreshed.
    const QSignalBlocker blocker(m_tableview);
    m_tableview->clear();
    m_currentSelectedRow = nullptr;
    // Rows only ever widen the column, so a long text once shown keeps the list scrollable.
    for (const AutoCompleteFilterResult &result : entries)
        m_columnWidth = std::max(m_columnWidth, CompletionResultCell::textWidth(result) + 30);
    for (int row = 0; row < entries.size(); ++row) {
        auto *item = new QListWidgetItem(m_tableview);
        // The width already covers the whole batch: on a new controller, texts 200 and 260 wide
        // give every row 290.
        item->setSizeHint(QSize(m_columnWidth, rowHeight));
        auto *cell = new CompletionResultCell;
        cell->configure(entries[row], row == 0);
        m_tableview->setItemWidget(item, cell);
    }
    if (!entries.isEmpty()) {
        m_tableview->setCurrentRow(0);
        m_currentSelectedRow = cell(0);
    }
    updateDescription();
}

// Gives null for a row outside the list, such as the -1 that stands for no current row, because
// QListWidget::item() does.
CompletionResultCell *EditorCompletionController::cell(int row) const
{
    QListWidgetItem *item = m_tableview->item(row);
    return item ? qobject_cast<CompletionResultCell *>(m_tableview->itemWidget(item)) : nullptr;
}

std::optional<AutoCompleteFilterResult> EditorCompletionController::selectedEntry() const
{
    const int row = m_tableview->currentRow();
    // The range check must come before item(row) is dereferenced. A current row need not be
    // selected, hence the last test.
    if (row < 0 || row >= m_entries.size() || !m_tableview->item(row)->isSelected())
        return std::nullopt;
    return m_entries[row];
}

void EditorCompletionController::keyPressed(QKeyEvent *event)
{
    const int count = int(m_entries.size());
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (count == 0)
            return;
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        // Stops at the ends without wrapping: Up on row 0 stays at 0, and with no current row (-1)
        // Down gives 0. std::clamp needs an upper bound not below the lower one, which the return
        // for an empty list ensures.
        const int row = std::clamp(m_tableview->currentRow() + step, 0, count - 1);
        m_tableview->setCurrentRow(row);
        m_tableview->scrollToItem(m_tableview->item(row));
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const auto selected = selectedEntry())
            emit resultChosen(*selected);
        return;
    default:
        return;
    }
}

void EditorCompletionController::selectionChanged(int row)
{
    // Only the two cells involved are rebuilt, each from the result it stored itself.
    if (CompletionResultCell *previous = m_currentSelectedRow; previous && previous->currentEntry())
        previous->configure(*previous->currentEntry(), false);
    m_currentSelectedRow = cell(row);
    if (m_currentSelectedRow && m_currentSelectedRow->currentEntry())
        m_currentSelectedRow->configure(*m_currentSelectedRow->currentEntry(), true);
    updateDescription();
}

void EditorCompletionController::updateDescription()
{
    const std::optional<AutoCompleteFilterResult> selected = selectedEntry();
    if (!selected)
        return;
    m_descriptionText->clear();
    QTextCursor cursor(m_descriptionText->document());
    if (selected->entry.nodeLabel) {
        QTextCharFormat label;
        label.setFont(Fonts::systemFont(13, Fonts::Weight::SemiBold));
        label.setForeground(palette().color(QPalette::Text));
        cursor.insertText(QLatin1Char('[') + *selected->entry.nodeLabel + QStringLiteral("] "),
                          label);
    }
    completionHelpAttributedString(selected->entry.description).insertInto(cursor);
    // The 22 is the horizontal margin around the text, 10 + 10 from the bar and 1 + 1 from the
    // stack, so the height is measured at a width of 328.
    m_descriptionText->document()->setTextWidth(popupWidth - 22);
    const qreal height = m_descriptionText->document()->size().height();
    // The added 2 more than covers the fraction that int() cuts off: 50.6 gives 52, while 130 is
    // capped at 120.
    m_descriptionText->setFixedHeight(
        std::clamp(int(height) + 2, minimumDescriptionHeight, maximumDescriptionHeight));
}

} // namespace ulvo
