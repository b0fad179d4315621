/*
 * Sets up a JavaScript editor whose toolbar offers the language and expand options, and feeds its
 * completion list. setCompletionSources() hands the text view a newly built list on each call,
 * with new sources standing in for the variables' own.
 */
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

void ExitConditionEditor::setCompletionSources(
    std::shared_ptr<AutoCompleteDataSource> sessionFunctions,
    const QList<std::shared_ptr<AutoCompleteDataSource>> &variables)
{
    QList<std::shared_ptr<AutoCompleteDataSource>> sources{std::move(sessionFunctions)};
    for (const auto &given : variables) {
        if (!given)
            continue;
        auto plain = std::make_shared<ContextAutoCompleteDataSource>();
        // The entries are copied into a local list, so clearing isTemplateValue below does not
        // reach the source the other fields share. Null sources were skipped above.
        QList<AutoCompleteEntry> entries = given->entries();
        for (AutoCompleteEntry &entry : entries)
            entry.isTemplateValue = false;
        plain->setEntries(std::move(entries));
        sources.append(std::move(plain));
    }
    textView()->setAutoCompleteDataSources(std::move(sources));
}

} // namespace ulvo
