#pragma once

#include "records/AutoCompleteEntry.h"

#include <QList>

#include <memory>

namespace ulvo {

// What the Script editor completes: the script's own calls (`assert`, `out`, `console.log`, each
// leaving the caret where the user types next) ahead of the variables the script can reach.
// In a script the variables are globals, so they are inserted as plain names, never between
// double braces. The given sources are left as they are; their entries are copied.
QList<std::shared_ptr<AutoCompleteDataSource>>
scriptCompletionSources(const QList<std::shared_ptr<AutoCompleteDataSource>> &variables);

// The three calls alone.
std::shared_ptr<ContextAutoCompleteDataSource> makeScriptSnippetSource();

} // namespace ulvo
