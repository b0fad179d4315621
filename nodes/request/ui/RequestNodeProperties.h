#pragma once

#include "panels/DefaultGridProperties.h"
#include "records/OptionFlag.h"

#include "editor/ui/AutoHeightEditorView.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/ManagedEditorToolbar.h"
#include "panels/UlvoTextField.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

namespace ulvo {

class RequestNodeProperty;
struct RequestPropertyWrapper;

// The Request node's panel: the method (with a field for a custom verb), the two header options
// and the URL editor under a toolbar of its own. Every control writes straight into the node's
// "requestnode.property"; nothing is kept back, so replacing the panel loses nothing.
//
// The URL editor keeps its own undo history (its document's), so undo while it has the focus
// steps back through the typing, not through the canvas's edits. Its object name is "urlEditor"
// and the method chooser's is "methodPopUp".
class RequestNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    static const QStringList methodNames;

    explicit RequestNodeProperties(QWidget *parent = nullptr);
    ~RequestNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
    // Copies the URL editor's text into the node when it differs from what is stored.
    void commitEdits() override;

    AutoHeightEditorView *urlEditor() const { return m_urlEditor; }
    EditorManager *editorManager() const { return m_editorManager; }
    ManagedEditorToolbar *toolbar() const { return m_toolbar; }
    QComboBox *methodPopUp() const { return m_methodPopUp; }
    UlvoTextField *customMethodField() const { return m_customMethodField; }

    // The user picked a method in the popup.
    void methodDidChange();
    // The URL editor's text changed.
    void urlTextDidChange();
    // The URL toolbar's flags changed.
    void flagsDidChange(const QList<OptionFlag> &flags);

private:
    void buildRequestSection(const RequestPropertyWrapper &wrapper);
    AutoHeightEditorView *makeURLEditor(const RequestPropertyWrapper &wrapper);
    // Writes the stored URL when `text` differs from it; says whether it wrote.
    bool storeURL(const QString &text);

    std::weak_ptr<RequestNodeProperty> m_property;
    QPointer<AutoHeightEditorView> m_urlEditor;
    QPointer<EditorManager> m_editorManager;
    QPointer<ManagedEditorToolbar> m_toolbar;
    QPointer<QComboBox> m_methodPopUp;
    QPointer<UlvoTextField> m_customMethodField;
};

} // namespace ulvo
