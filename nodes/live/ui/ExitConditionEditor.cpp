#include "nodes/live/ui/ExitConditionEditor.h"

namespace ulvo {

namespace {

EditorToolbarOptions exitConditionEditorOptions()
{
    EditorToolbarOptions options = EditorToolbarOptions::forLanguage(
        QStringLiteral("EXIT CONDITION"), DocumentLang::Javascript);
    options.options = {EditorToolbarOption::language, EditorToolbarOption::expand};
    options.enabledFlags = {OptionFlag::variable, OptionFlag::wrap, OptionFlag::autoPair};
    return options;
}

} // namespace

ExitConditionEditor::ExitConditionEditor(QWidget *parent)
    : ManagedEditorController(exitConditionEditorOptions(), true, parent)
{}

std::optional<Document> ExitConditionEditor::editedCondition(const Document &stored) const
{
    Document shown = currentDocument();
    if (shown.body == stored.body && shown.language == stored.language &&
        shown.encoding == stored.encoding && shown.flags == stored.flags &&
        shown.lineEnding == stored.lineEnding)
        return std::nullopt;
    return shown;
}

} // namespace ulvo
