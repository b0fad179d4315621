#pragma once

#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "nodes/transform/RegexNode.h"
#include "panels/DefaultGridProperties.h"

#include <QPointer>

namespace ulvo {

class OptionHolderButton;

// The Regex node's panel: the three matching options as check boxes (named after their option
// keys) and the pattern editor ("patternEditor"), highlighted as a regular expression, without
// completion. The pattern is stored at every edit, so a run always uses the text on screen; the
// pattern document keeps its language, encoding, flags and line ending.
class RegexNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    explicit RegexNodeProperties(QWidget *parent = nullptr);
    ~RegexNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
    void commitEdits() override;

    AutoHeightEditorView *editor() const { return m_editor; }
    EditorManager *editorManager() const { return m_editorManager; }

private:
    // Stores `pattern` when it differs from the stored one; says whether it did.
    bool storePattern(const QString &pattern);

    std::weak_ptr<RegexNodeProperty> m_property;
    QPointer<AutoHeightEditorView> m_editor;
    QPointer<EditorManager> m_editorManager;
};

} // namespace ulvo
