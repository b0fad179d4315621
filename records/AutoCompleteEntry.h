#pragma once

#include "search/FuseUtilities.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace ulvo {

// Kinds of completion candidates; the kind decides the tag an editor shows and which queries
// include the candidate.
enum class AutoCompleteEntryType {
    ulvoVariable,
    javascript,
    ulvoEnvironment,
    graphQL,
    javascriptVar,
    any
};

// Where the caret goes after a plain entry is inserted.
struct AutoPairAction
{
    enum class Kind { moveForward, moveBackwards, noMove };
    Kind kind = Kind::noMove;
    int count = 0;

    static AutoPairAction moveForward(int count) { return {Kind::moveForward, count}; }
    static AutoPairAction moveBackwards(int count) { return {Kind::moveBackwards, count}; }
    static AutoPairAction noMove() { return {}; }
    bool operator==(const AutoPairAction &) const = default;
};

// One completion candidate. A template value is a variable path that the editor inserts between
// double braces.
struct AutoCompleteEntry
{
    QString value;
    QString description;
    AutoCompleteEntryType type = AutoCompleteEntryType::ulvoVariable;
    std::optional<QString> alias;
    std::optional<QString> nodeLabel;
    AutoPairAction pairAction;
    bool isTemplateValue = false;

    bool operator==(const AutoCompleteEntry &) const = default;
};

// One line of a completion list: a candidate, the word it was matched against ("" when listed
// without one), its fuzzy score (0 best, below 1 for every match, exactly 1 when unscored) and
// the matched characters of its display text, counted in grapheme clusters.
struct AutoCompleteFilterResult
{
    AutoCompleteEntry entry;
    QString filterWord;
    double score = 1.0;
    QList<FuseRange> highlightRanges;
};

// A selection in an editor's text: location and length in UTF-16 units.
struct CursorRange
{
    qsizetype location = 0;
    qsizetype length = 0;
};

// A completion source. Editors keep their sources by shared reference and ask them in order;
// each answers only with entries of the requested kinds, already in the order to list them.
// The editor's whole text and selection come with every query; sources that work from their own
// entries ignore them. Main thread only.
class AutoCompleteDataSource
{
public:
    virtual ~AutoCompleteDataSource() = default;

    const QList<AutoCompleteEntry> &entries() const { return m_entries; }
    QList<AutoCompleteEntry> &entries() { return m_entries; }
    void setEntries(QList<AutoCompleteEntry> entries) { m_entries = std::move(entries); }

    // Every candidate of `types`, unscored.
    virtual QList<AutoCompleteFilterResult>
    allEntries(const QList<AutoCompleteEntryType> &types, const std::optional<QString> &string,
               const std::optional<CursorRange> &cursorRange) = 0;
    // The candidates of `types` that match `word`, best first.
    virtual QList<AutoCompleteFilterResult>
    filter(const QString &word, const QList<AutoCompleteEntryType> &types,
           const std::optional<QString> &string, const std::optional<CursorRange> &cursorRange) = 0;

private:
    QList<AutoCompleteEntry> m_entries;
};

// The display text of an entry: what the list shows, the matcher scores and listings sort by.
inline const QString &displayText(const AutoCompleteEntry &entry)
{
    return entry.alias ? *entry.alias : entry.value;
}

// Matches `word` against the display texts of `results` with the completion list's fuzzy
// settings (case-insensitive, expected at the start); keeps the matches, best first, equal
// scores in their given order. An empty word matches nothing.
QList<AutoCompleteFilterResult> fuzzyFilterResults(const QString &word,
                                                   const QList<AutoCompleteFilterResult> &results);

// A source answering from its own list of candidates: the template variables of a node's linked
// inputs, the selected configuration's variables, the snippets of a script editor. Whoever
// builds the list fills `entries()`.
class ContextAutoCompleteDataSource : public AutoCompleteDataSource
{
public:
    QList<AutoCompleteFilterResult>
    allEntries(const QList<AutoCompleteEntryType> &types, const std::optional<QString> &string,
               const std::optional<CursorRange> &cursorRange) override;
    QList<AutoCompleteFilterResult> filter(const QString &word,
                                           const QList<AutoCompleteEntryType> &types,
                                           const std::optional<QString> &string,
                                           const std::optional<CursorRange> &cursorRange) override;
    // Every entry whose display text matches `word`, best first, whatever its kind.
    QList<AutoCompleteFilterResult> fuzzyFilter(const QString &word) const;
};

} // namespace ulvo
