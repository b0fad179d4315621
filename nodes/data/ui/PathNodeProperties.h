#pragma once

#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "nodes/data/PathNode.h"
#include "panels/DefaultGridProperties.h"
#include "records/OptionFlag.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

namespace ulvo {

// The Path node's panel: the query type ("typePopUp": JSONPath, XPath) and the QUERY editor
// ("queryEditor") under its toolbar, whose gear switches the Variables and Auto pair flags.
// Every change (type, each keystroke, flags) is stored in the node at once, so a run started
// while the panel is shown uses the query on screen; showing the panel writes nothing.
class PathNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    // The popup's titles, in the order of PathType's raw values.
    static const QStringList typeNames;

    explicit PathNodeProperties(QWidget *parent = nullptr);
    ~PathNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
    void commitEdits() override;

    QComboBox *typePopUp() const { return m_typePopUp; }
    AutoHeightEditorView *queryEditor() const { return m_queryEditor; }
    EditorManager *editorManager() const { return m_editorManager; }
    ManagedEditorToolbar *toolbar() const { return m_toolbar; }

    // The user picked a type.
    void selectMethod();
    // The query toolbar's flags changed.
    void flagsDidChange(const QList<OptionFlag> &flags);

private:
    // Writes the query editor's text when it differs from the stored query.
    void saveQuery();

    std::weak_ptr<PathNodeProperty> m_property;
    QPointer<QComboBox> m_typePopUp;
    QPointer<AutoHeightEditorView> m_queryEditor;
    QPointer<EditorManager> m_editorManager;
    QPointer<ManagedEditorToolbar> m_toolbar;
};

} // namespace ulvo
