#pragma once

#include "records/AutoCompleteEntry.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

class QTextDocument;

namespace ulvo {

// The text rules of code editors that do not need a view: pairing of brackets and quotes, the
// indentation a new line copies, dot-aware words and the search for a matching brace. Offsets are
// UTF-16 units of a document's text; a missing character is QChar() (the start or the end).
namespace EditorTypingRules {

// What typing one character inserts instead, and where the caret goes afterwards.
struct PairedInsertion
{
    QString text;
    AutoPairAction action;
};

// The pairing rule for `typed` between `previous` and `next`: "{", "(" and "[" insert their pair
// with the caret between; a closer typed right before the same closer that the editor inserted
// itself (`nextWasAutoInserted`) steps over it, as ")" does right after "(" and before ")"; a
// double quote before a blank, a closer or the end inserts two, and before a double quote steps
// over it once (then inserts one). Any other closer is inserted. `quoteSkipped` is the step-over
// state that every editor shares.
std::optional<PairedInsertion> pairedInsertion(const QString &typed, QChar previous, QChar next,
                                               bool nextWasAutoInserted, bool &quoteSkipped);

// "{}", "[]", "()" and two double quotes: an empty pair that Backspace removes whole.
bool isEmptyPair(QChar first, QChar second);

// The tabs and spaces a line starts with.
QString leadingIndentation(QStringView line);

// Letters, digits, marks and "_"; a dot ends a word.
bool isWordCharacter(QChar character);

// Where dot-aware word movement from `position` lands: to the end of the next word, or back to
// the start of the previous one; a dot is never part of a word.
int nextWordEnd(const QTextDocument &document, int position);
int previousWordStart(const QTextDocument &document, int position);

// Where deleting the word before `position` starts when that word holds dots: just after its
// first dot. Nothing when the nearest word has no dot (or there is none).
std::optional<int> dottedWordDeletionStart(const QTextDocument &document, int position);
// Whether any word character comes before `position`.
bool hasWordBefore(const QTextDocument &document, int position);

// The brace at `location - 1` or else at `location`, and its partner of the same kind, found by
// counting nested braces of that kind within `maxDistance` characters. Only "{}", "[]" and "()"
// are known; strings and comments are not told apart.
std::optional<std::pair<int, int>> matchingBraces(const QTextDocument &document, int location,
                                                  int maxDistance);

} // namespace EditorTypingRules

} // namespace ulvo
