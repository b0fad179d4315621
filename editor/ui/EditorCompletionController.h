#pragma once

#include "records/AutoCompleteEntry.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QListWidget;
class QTextEdit;

namespace ulvo {

class CompletionResultCell;

// The content of the completion popup: the list of results (a kind tag and the display text
// per row, matched characters in pink), "No variables" when there are none, and the selected
// row's help text below. It never takes the focus: the editor hands it the keys it keeps (Up,
// Down, Return) through keyPressed(). A chosen row is reported through resultChosen().
class EditorCompletionController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 20;
    static constexpr int maximumListHeight = 200;
    static constexpr int popupWidth = 350;
    static constexpr int minimumDescriptionHeight = 14;
    static constexpr int maximumDescriptionHeight = 120;

    explicit EditorCompletionController(QWidget *parent = nullptr);

    // Replaces the rows and selects the first.
    void show(const QList<AutoCompleteFilterResult> &entries);
    const QList<AutoCompleteFilterResult> &entries() const { return m_entries; }
    std::optional<AutoCompleteFilterResult> selectedEntry() const;
    // Up and Down move the selection; Return reports the selected row.
    void keyPressed(QKeyEvent *event);

    QListWidget *tableview() const { return m_tableview; }
    QTextEdit *descriptionText() const { return m_descriptionText; }
    QLabel *noVariablesMessage() const { return m_noVariablesMessage; }
    // The width every row is laid out in: grows to the widest text shown, never shrinks.
    int columnWidth() const { return m_columnWidth; }
    CompletionResultCell *cell(int row) const;

signals:
    void resultChosen(const ulvo::AutoCompleteFilterResult &result);

private:
    void updateDescription();
    void selectionChanged(int row);

    QList<AutoCompleteFilterResult> m_entries;
    QListWidget *m_tableview = nullptr;
    QTextEdit *m_descriptionText = nullptr;
    QLabel *m_noVariablesMessage = nullptr;
    QPointer<CompletionResultCell> m_currentSelectedRow;
    int m_columnWidth = 0;
};

} // namespace ulvo
