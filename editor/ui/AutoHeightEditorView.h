#pragma once

#include "editor/ui/EditorView.h"

namespace ulvo {

// An editor for node panels whose height follows its text: at least `minHeight` plus a margin,
// or the text's height plus room below it. Wrapped lines are not indented and no selection
// strips are drawn.
class AutoHeightEditorView : public EditorView
{
    Q_OBJECT

public:
    explicit AutoHeightEditorView(QWidget *parent = nullptr);

    static AutoHeightEditorView *makeEditorView(QWidget *parent = nullptr);

    qreal minHeight() const { return m_minHeight; }
    void setMinHeight(qreal height) { m_minHeight = height; }

    // While on, the view keeps its height fixed to what `updateHeight()` computes, again after
    // every change of the text's size. Hosts switch it on where the height should follow.
    bool hasHeightConstraint() const { return m_heightConstraint; }
    void setHeightConstraint(bool on);

    // The height for the current text: `minHeight` + 10 for a shorter text, its height + 20 for
    // a taller one; applied when the height constraint is on.
    int updateHeight();

protected:
    void changeEvent(QEvent *event) override;

private:
    qreal m_minHeight = 200;
    bool m_heightConstraint = false;
};

} // namespace ulvo
