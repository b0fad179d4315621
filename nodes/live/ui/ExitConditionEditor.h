#pragma once

// The controller's inline accessors need its views complete.
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "records/AutoCompleteEntry.h"
#include "records/Document.h"

#include <QList>
#include <QWidget>

#include <memory>

namespace ulvo {

// The EXIT CONDITION editor of the live nodes' panels: JavaScript only (its chooser shows
// disabled), UTF-8, line numbers, the expand button, and the Variables, Wrap and Auto pair
// flags in the flag menu. Main thread only.
class ExitConditionEditor : public ManagedEditorController
{
    Q_OBJECT

public:
    explicit ExitConditionEditor(QWidget *parent = nullptr);

    // Completes the session's own functions first, then the run's variables. The variables are
    // globals of the condition's script, so each is inserted as its bare path (env.name), never
    // between double braces; the given sources are left as they are for the panel's other fields.
    void setCompletionSources(std::shared_ptr<AutoCompleteDataSource> sessionFunctions,
                              const QList<std::shared_ptr<AutoCompleteDataSource>> &variables);
};

} // namespace ulvo
