#pragma once

#include "records/ManifestEntry.h"

#include <QString>

#include <optional>

namespace ulvo {

// Resolves template tokens against a variable context (a ManifestEntry tree). Every place that
// substitutes variables follows these rules, so a token means the same in a URL, an option value
// and a document. Nothing here fails: a token that cannot be resolved stays in the text as
// written. Stateless and safe on any thread.
class ContextVariableProcessor
{
public:
    ContextVariableProcessor() = delete;

    // The entry a dotted path names below `context` (its own key is never compared). Components
    // split at every "."; empty components count. Each step takes the first child whose key
    // matches, exactly when the child is case-sensitive, else after lower-casing both; there is
    // no backtracking to later siblings.
    static const UlvoCtx::ManifestEntry *lookup(const QString &path,
                                                const UlvoCtx::ManifestEntry &context);

    // The text that replaces a token naming `entry`: pretty JSON for containers, the decoded
    // value for leaves, "" for null; nothing for a root or a value that does not decode.
    static std::optional<QString> stringValue(const UlvoCtx::ManifestEntry &entry);

    // `text` with each resolvable token replaced by its entry's text. "items[0]" is looked up as
    // "items.[0]", reaching the array element keyed "[0]". Inserted text is never scanned again.
    static QString substitute(const QString &text, const UlvoCtx::ManifestEntry &context);
};

} // namespace ulvo
