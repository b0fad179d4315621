#pragma once

#include "records/AutoCompleteEntry.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace ulvo {

class TagContainer;

// One row of the completion list: the kind tag and the display text, the matched characters in
// pink; the text turns white on the selected row.
class CompletionResultCell : public QWidget
{
    Q_OBJECT

public:
    explicit CompletionResultCell(QWidget *parent = nullptr);

    void configure(const AutoCompleteFilterResult &result, bool selected);
    const std::optional<AutoCompleteFilterResult> &currentEntry() const { return m_currentEntry; }
    QLabel *pathLabel() const { return m_pathLabel; }
    TagContainer *tagContainer() const { return m_tagContainer; }

    // The width the display text needs, in the list's font.
    static int textWidth(const AutoCompleteFilterResult &result);
    static QFont pathFont();

private:
    QLabel *m_pathLabel = nullptr;
    TagContainer *m_tagContainer = nullptr;
    std::optional<AutoCompleteFilterResult> m_currentEntry;
};

} // namespace ulvo
