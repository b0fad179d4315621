#pragma once

// The controller's inline accessors need its views complete.
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "records/Document.h"

#include <QWidget>

#include <optional>

namespace ulvo {

// The EXIT CONDITION editor of the live nodes' panels: JavaScript only (its chooser shows
// disabled), UTF-8, line numbers, the expand button, and the Variables, Wrap and Auto pair
// flags in the flag menu. Main thread only.
class ExitConditionEditor : public ManagedEditorController
{
    Q_OBJECT

public:
    explicit ExitConditionEditor(QWidget *parent = nullptr);

    // What to store in place of `stored`, or none when the editor shows what `stored` holds (the
    // caret's place aside): a panel shown and left untouched writes nothing.
    std::optional<Document> editedCondition(const Document &stored) const;
};

} // namespace ulvo
