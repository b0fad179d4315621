#pragma once

#include "editor/ui/FieldEditorView.h"
#include "records/AutoCompleteEntry.h"
#include "records/OptionFlag.h"

#include <QLineEdit>
#include <QList>

#include <memory>

namespace ulvo {

// The editor of a Key, Value or Description cell of the collection editor: one logical line
// that wraps while it is edited, so the row grows to show all of it. It is the code editor's
// field variant, so with the variable flag its template variables show as pills as they are
// typed, and once the table gives it completion sources it offers "{{…}}" completion in the
// same popup as every other editor. It takes the focus with the caret after the last character.
class RowEditTextField : public FieldEditorView
{
    Q_OBJECT

public:
    explicit RowEditTextField(const QList<OptionFlag> &flags, QWidget *parent = nullptr);

    const QList<OptionFlag> &flags() const { return m_flags; }
    void setText(const QString &text);
    // Switches completion (and the pairing of brackets that goes with it) on, from `sources`.
    void setCompletionSources(QList<std::shared_ptr<AutoCompleteDataSource>> sources);

    // Space above and below the text inside a row.
    static constexpr int verticalInset = 7;
    // Height of a row showing `text` wrapped at `width` in `font`, at least `minimum`.
    static int rowHeight(const QString &text, const QFont &font, qreal width, int minimum);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateVariableFormat();

    QList<OptionFlag> m_flags;
};

// The editor of a secure Value cell: masked, one line, never growing, never giving its text to
// the clipboard, accessibility or input methods.
class SecureRowEditTextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit SecureRowEditTextField(QWidget *parent = nullptr);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
};

} // namespace ulvo
