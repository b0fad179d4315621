#pragma once

#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "panels/BoundGridProperties.h"

#include <QPoint>
#include <QPointer>

#include <memory>
#include <optional>

namespace ulvo {

class LabelNode;
class NoteNodeProperty;
class Project;

// The Label node's panel: the note's text in a plain editor under a "LABEL" bar, with no node
// section. Every change of the text is stored at once, so the note on the canvas follows each
// keystroke; showing or hiding the panel stores nothing, so an untouched note keeps its stored
// language and line ending. An edit stores the text as a Text document.
//
// Links in the note are followed on a click as links of outside text are: documentation links
// inside, web and mail links in the user's programs, anything else not at all.
class LabelNodeProperties : public BoundGridProperties
{
    Q_OBJECT

public:
    using BoundGridProperties::BoundGridProperties;
    ~LabelNodeProperties() override;

    void inspect(const std::shared_ptr<Inspectable> &object,
                 const std::shared_ptr<Project> &project) override;

    AutoHeightEditorView *editor() const { return m_editor; }
    ManagedEditorToolbar *toolbar() const { return m_toolbar; }

    // The link under `position` of the note's text (a document position), if any.
    std::optional<QString> linkAt(int position) const;
    // Follows `target` as the link policy says for outside text.
    void followLink(const QString &target);

protected:
    bool canWrite() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AutoHeightEditorView *makeNoteEditor(const QString &text);
    void saveNote();

    std::weak_ptr<LabelNode> m_node;
    std::weak_ptr<Project> m_project;
    std::weak_ptr<NoteNodeProperty> m_property;
    QPointer<AutoHeightEditorView> m_editor;
    QPointer<EditorManager> m_editorManager;
    QPointer<ManagedEditorToolbar> m_toolbar;
    // Where the left button went down in the editor: a release there is a click.
    std::optional<QPoint> m_pressAt;
};

} // namespace ulvo
