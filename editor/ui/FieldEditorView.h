#pragma once

#include "editor/ui/EditorView.h"

namespace ulvo {

// The editor of the application's single-line text fields. Return never inserts a line break
// (the field acts on it: `returnPressed`), Shift+Return does; Tab moves the focus on, or, where a
// field keeps Tab for itself (`supportsTabToNextKeyView` off), asks its host for the next field
// (`nextRequested`).
class FieldEditorView : public EditorView
{
    Q_OBJECT

public:
    explicit FieldEditorView(QWidget *parent = nullptr);

    bool supportsTabToNextKeyView() const { return m_supportsTabToNextKeyView; }
    void setSupportsTabToNextKeyView(bool on) { m_supportsTabToNextKeyView = on; }

signals:
    void returnPressed();
    void nextRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertNewline() override;
    void insertTab() override;
    void insertBacktab() override;

private:
    bool m_supportsTabToNextKeyView = true;
};

} // namespace ulvo
