#pragma once

#include "editor/ui/EditorView.h"

#include <QTextCharFormat>

#include <optional>

namespace ulvo {

// The editor of the application's single-line text fields. Return never inserts a line break
// (the field acts on it: `returnPressed`), Shift+Return does; Tab moves the focus on, or, where a
// field keeps Tab for itself (`supportsTabToNextKeyView` off), asks its host for the next field
// (`nextRequested`).
//
// The variable editor of text fields marks template variables as the user types: give it the
// format of a variable (`setVariableFormat`) and every edited line gets it over each variable,
// drawn as a pill. Such fields are short, so a line is tokenized whole on every edit.
class FieldEditorView : public EditorView
{
    Q_OBJECT

public:
    explicit FieldEditorView(QWidget *parent = nullptr);

    bool isFieldEditor() const override { return true; }

    bool supportsTabToNextKeyView() const { return m_supportsTabToNextKeyView; }
    void setSupportsTabToNextKeyView(bool on) { m_supportsTabToNextKeyView = on; }

    // The format put over template variables, or none to mark nothing. It should carry
    // EditorTheme::MustacheProperty, which the view draws as a pill.
    const std::optional<QTextCharFormat> &variableFormat() const { return m_variableFormat; }
    void setVariableFormat(std::optional<QTextCharFormat> format);

signals:
    void returnPressed();
    void nextRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertNewline() override;
    void insertTab() override;
    void insertBacktab() override;

private:
    void markVariables(int position, int added);

    bool m_supportsTabToNextKeyView = true;
    std::optional<QTextCharFormat> m_variableFormat;
};

} // namespace ulvo
