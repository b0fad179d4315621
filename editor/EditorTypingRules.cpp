/*
 * Decides what typing, word movement, word deletion and brace matching do in a code editor, from
 * characters and offsets alone. The document functions only read: they return positions or an
 * insertion, and the caller does the edit. Positions are limited to the text without the
 * document's closing paragraph separator. The one state carried between calls is the caller's
 * quoteSkipped flag, which pairedInsertion reads and updates.
 */
#include "editor/EditorTypingRules.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ulvo::EditorTypingRules {

namespace {

// An opener and its closer share an index in the two arrays; matchingBraces finds the partner by
// that index.
constexpr QChar openers[] = {u'{', u'[', u'('};
constexpr QChar closers[] = {u'}', u']', u')'};

// The document's text length, without the paragraph separator every document ends with.
int textLength(const QTextDocument &document)
{
    return document.characterCount() - 1;
}

QChar at(const QTextDocument &document, int position)
{
    // Positions outside the text give a null character instead of the closing separator, so
    // callers can look one step past either end.
    return position >= 0 && position < textLength(document) ? document.characterAt(position)
                                                            : QChar();
}

bool isWordOrDot(QChar character)
{
    return isWordCharacter(character) || character == u'.';
}

// The text of [from, to): a selection reads only that stretch, however long the document.
QString textBetween(const QTextDocument &document, int from, int to)
{
    // Reading through a cursor changes nothing in the document.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // The first call moves anchor and caret together and the second moves the caret alone, which
    // selects the stretch. The selected text holds a paragraph separator for each line break,
    // still one unit, so an index into it plus `from` is a document position.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

} // namespace

std::optional<PairedInsertion> pairedInsertion(const QString &typed, QChar previous, QChar next,
                                               bool nextWasAutoInserted, bool &quoteSkipped)
{
    // Anything but a single UTF-16 unit, such as several characters at once, has no pairing rule.
    if (typed.size() != 1)
        return std::nullopt;
    const QChar c = typed.front();
    // This test comes before the general quote rules. With quoteSkipped already true, those would
    // insert another quote before the existing one instead of stepping over the quote the editor
    // added.
    if (nextWasAutoInserted && c == next &&
        (std::find(std::begin(closers), std::end(closers), c) != std::end(closers) || c == u'"')) {
        // Stepping over a closing quote counts as the one step over a quote.
        if (c == u'"' || c == u')')
            quoteSkipped = c == u'"';
        return PairedInsertion{QString(), AutoPairAction::moveForward(1)};
    }
    if (c == u'{' || c == u'(' || c == u'[') {
        const QChar closer = c == u'{' ? u'}' : c == u'(' ? u')' : u']';
        return PairedInsertion{QString(c) + closer, AutoPairAction::moveBackwards(1)};
    }
    // Covers a closer that is not marked as inserted by the editor: between "(" and ")" the caret
    // still steps over it.
    if (c == u')') {
        if (previous != u'(' || next != u')')
            return std::nullopt;
        quoteSkipped = false;
        return PairedInsertion{QString(), AutoPairAction::moveForward(1)};
    }
    if (c != u'"')
        return std::nullopt;
    // A null `next` is the end of the text and counts as blank.
    const bool nextIsBlank = next.isNull() || next.isSpace();
    const bool nextIsCloser = next == u'}' || next == u')';
    if (nextIsCloser || nextIsBlank) {
        quoteSkipped = false;
        return PairedInsertion{QStringLiteral("\"\""), AutoPairAction::moveBackwards(1)};
    }
    // With the flag false, a quote typed before a quote steps over it and sets the flag. The next
    // one typed before a quote inserts a single quote and leaves the flag set, until a new pair or
    // a step over ")" clears it.
    if (next == u'"') {
        if (!quoteSkipped) {
            quoteSkipped = true;
            return PairedInsertion{QString(), AutoPairAction::moveForward(1)};
        }
        return PairedInsertion{QStringLiteral("\""), AutoPairAction::noMove()};
    }
    return std::nullopt;
}

bool isEmptyPair(QChar first, QChar second)
{
    return (first == u'{' && second == u'}') || (first == u'[' && second == u']') ||
           (first == u'(' && second == u')') || (first == u'"' && second == u'"');
}

QString leadingIndentation(QStringView line)
{
    qsizetype end = 0;
    while (end < line.size() && (line[end] == u'\t' || line[end] == u' '))
        ++end;
    return line.left(end).toString();
}

bool isWordCharacter(QChar character)
{
    return character.isLetterOrNumber() || character.isMark() || character == u'_';
}

// Skips what is not a word first, then the word. In "foo.bar", position 0 gives 3, and position 3
// passes the dot and gives 7.
int nextWordEnd(const QTextDocument &document, int position)
{
    const int n = textLength(document);
    int p = std::clamp(position, 0, n);
    while (p < n && !isWordCharacter(document.characterAt(p)))
        ++p;
    while (p < n && isWordCharacter(document.characterAt(p)))
        ++p;
    return p;
}

// The mirror of nextWordEnd, looking at the character before the position. In "foo.bar", 7 gives 4
// and 4 gives 0.
int previousWordStart(const QTextDocument &document, int position)
{
    int p = std::clamp(position, 0, textLength(document));
    while (p > 0 && !isWordCharacter(document.characterAt(p - 1)))
        --p;
    while (p > 0 && isWordCharacter(document.characterAt(p - 1)))
        --p;
    return p;
}

bool hasWordBefore(const QTextDocument &document, int position)
{
    for (int p = std::min(position, textLength(document)); p > 0; --p) {
        if (isWordCharacter(document.characterAt(p - 1)))
            return true;
    }
    return false;
}

// In "user.name.first" with the position at 15, the stretch runs from 0 to 15, its first dot is at
// 4 and the result is 5, so "user." stays. Characters after the last word character are passed
// over first: "a.b." from 4 ends the stretch at 3 and gives 2.
std::optional<int> dottedWordDeletionStart(const QTextDocument &document, int position)
{
    int end = std::clamp(position, 0, textLength(document));
    while (end > 0 && !isWordCharacter(at(document, end - 1)))
        --end;
    int start = end;
    while (start > 0 && isWordOrDot(at(document, start - 1)))
        --start;
    // Dots at the word's edges are punctuation, not part of it.
    while (start < end && at(document, start) == u'.')
        ++start;
    for (int p = start; p < end; ++p) {
        if (at(document, p) == u'.')
            return p + 1;
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> matchingBraces(const QTextDocument &document, int location,
                                                  int maxDistance)
{
    const int n = textLength(document);
    // The character before the caret is tried first; when it is no brace, or has no partner in
    // reach, the one after the caret gets its turn. The returned pair starts with the brace at the
    // caret, so its second position is the smaller one when that brace is a closer.
    for (const int i : {location - 1, location}) {
        if (i < 0 || i >= n)
            continue;
        const QChar brace = document.characterAt(i);
        int kind = -1;
        bool forward = true;
        for (int k = 0; k < 3; ++k) {
            if (brace == openers[k])
                kind = k;
            else if (brace == closers[k])
                kind = k, forward = false;
        }
        if (kind < 0)
            continue;
        const QChar partner = forward ? closers[kind] : openers[kind];
        const int from = forward ? i + 1 : std::max(0, i - maxDistance);
        const int to = forward ? std::min(n, i + 1 + maxDistance) : i;
        const QString window = textBetween(document, from, to);
        // The window leaves out the brace itself and is read away from it. For "(a(b))" at
        // location 1 the window is "a(b))": the inner "(" raises the depth to 1, the first ")"
        // lowers it to 0 and the second, at index 4, is the partner at position 5.
        int depth = 0;
        const qsizetype count = window.size();
        for (qsizetype step = 0; step < count; ++step) {
            const qsizetype k = forward ? step : count - 1 - step;
            const QChar c = window[k];
            if (c == partner) {
                if (depth == 0)
                    return std::make_pair(i, from + int(k));
                --depth;
            } else if (c == brace) {
                ++depth;
            }
        }
    }
    return std::nullopt;
}

} // namespace ulvo::EditorTypingRules
