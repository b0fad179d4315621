/*
 * Supplies completion lists for the script editor: a fixed set of call snippets, followed by
 * copies of the variable sources it is given. In the copies and the snippets isTemplateValue is
 * off, so that names go in bare. The order of the returned list puts the snippets first.
 */
#include "nodes/transform/ui/ScriptCompletionSource.h"

namespace ulvo {

namespace {

AutoCompleteEntry snippet(const QString &value, const QString &description, const QString &alias,
                          int caretBack)
{
    AutoCompleteEntry entry;
    entry.value = value;
    entry.description = description;
    entry.type = AutoCompleteEntryType::javascript;
    entry.alias = alias;
    // Counts characters back from the end of the inserted value, so it must be adjusted whenever
    // the text after the caret changes. In out(""); the three characters "); follow the caret.
    entry.pairAction = AutoPairAction::moveBackwards(caretBack);
    entry.isTemplateValue = false;
    return entry;
}

} // namespace

std::shared_ptr<ContextAutoCompleteDataSource> makeScriptSnippetSource()
{
    const QString console = QStringLiteral("Write something to the console");
    auto source = std::make_shared<ContextAutoCompleteDataSource>();
    // The caret lands just after "(" of assert, and between the quotes of the other two.
    source->setEntries(
        {snippet(QStringLiteral("assert(,\"Assertion failed\");"),
                 QStringLiteral(
                     "Perform an assertion, eg: assert(1 != 2, \"One should never be Two!\");"),
                 QStringLiteral("assert"), 21),
         snippet(QStringLiteral("out(\"\");"), console, QStringLiteral("out"), 3),
         snippet(QStringLiteral("console.log(\"\");"), console, QStringLiteral("console.log"), 3)});
    return source;
}

QList<std::shared_ptr<AutoCompleteDataSource>>
scriptCompletionSources(const QList<std::shared_ptr<AutoCompleteDataSource>> &variables)
{
    QList<std::shared_ptr<AutoCompleteDataSource>> sources{makeScriptSnippetSource()};
    for (const auto &source : variables) {
        // Null sources are skipped, so the result can be shorter than the input plus one.
        if (!source)
            continue;
        auto plain = std::make_shared<ContextAutoCompleteDataSource>();
        // This is a snapshot: entries the source gains later appear only after the list is built
        // again.
        QList<AutoCompleteEntry> entries = source->entries();
        for (AutoCompleteEntry &entry : entries)
            entry.isTemplateValue = false;
        plain->setEntries(std::move(entries));
        sources.append(std::move(plain));
    }
    return sources;
}

} // namespace ulvo
