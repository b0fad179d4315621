#pragma once

#include "base/GrowthBound.h"
#include "base/Result.h"
#include "records/ManifestEntry.h"

#include <QString>

#include <optional>
#include <unordered_map>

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
    // For the user's own templates (a URL, an option, a query, a script); a template that may
    // come from outside is filled with BoundedSubstitution.
    static QString substitute(const QString &text, const UlvoCtx::ManifestEntry &context);
};

// Why templates were not filled in: the text they would fill to, measured until it passed its
// bound, next to what it was made from (the templates and the values of the context), both in
// UTF-16 units.
struct SubstitutionTooLarge
{
    qsizetype filledLength = 0;
    qsizetype sourceLength = 0;

    // With `filled` "the document": "Variables were not filled in: the document would be at
    // least 40 times the size of its text and the values it can use."
    QString reason(const QString &filled) const;
};

// Fills templates that may come from outside (a document or collection rows received from a
// server) against one context, with ContextVariableProcessor::substitute's rules, within a
// GrowthBound on everything filled in: such a template can repeat a token that names a large value
// a hundred thousand times. The bound's input is the length of the templates and of the context's
// keys and values, so a template that uses a value a few times, even a large one, is filled in;
// one that repeats it past the bound's growth is refused before its text is built.
//
//     BoundedSubstitution filling(context, totalLengthOfTheTemplates);
//     for (const QString &text : templates)
//         if (auto filled = filling.substitute(text); !filled)
//             fail(filled.error().reason(QStringLiteral("the document")));
class BoundedSubstitution
{
public:
    BoundedSubstitution(const UlvoCtx::ManifestEntry &context, qsizetype templateLength,
                        const GrowthBound &bound = {});
    // The context is read at every substitute(): it must outlive this object.
    BoundedSubstitution(UlvoCtx::ManifestEntry &&, qsizetype, const GrowthBound & = {}) = delete;

    // `text` filled in, or why not once all that this object has filled in would pass the bound.
    Result<QString, SubstitutionTooLarge> substitute(const QString &text);

private:
    const UlvoCtx::ManifestEntry &m_context;
    qsizetype m_sourceLength;
    qsizetype m_limit;
    qsizetype m_filled = 0;
    // The text of each entry a token has named so far (nothing for one that does not convert).
    // Each of them was filled in at least once, but for one that was refused, so together they
    // take no more than the filled text and one value.
    std::unordered_map<const UlvoCtx::ManifestEntry *, std::optional<QString>> m_values;
};

} // namespace ulvo
