/*
 * Keeps a list of opener and closer pairs, each held by two cursors that Qt moves along with
 * edits. add() records a pair, isAutoInserted() looks one up by the closer's position, and
 * caretMoved() prunes the list. Lookup and pruning both rely on stands(), so a damaged pair is
 * never reported, even before it is pruned.
 */
#include "editor/AutoInsertedClosers.h"

#include <QTextDocument>

#include <algorithm>

namespace ulvo {

namespace {

// A cursor over the one character at `position`. Keeping its end on insertion means text typed
// right after the character stays outside it; text typed right before moves it along.
QTextCursor characterCursor(QTextDocument &document, int position)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.setKeepPositionOnInsert(true);
    return cursor;
}

bool holds(const QTextDocument &document, const QTextCursor &cursor, QChar character)
{
    return cursor.document() == &document && cursor.selectionEnd() - cursor.selectionStart() == 1 &&
           document.characterAt(cursor.selectionStart()) == character;
}

} // namespace

void AutoInsertedClosers::add(QTextDocument &document, int opener, int closer)
{
    // characterCount() includes the final paragraph separator: "{}" counts 3, so length is 2 and
    // position 1 is the last one accepted.
    const int length = document.characterCount() - 1;
    if (opener < 0 || closer <= opener || closer >= length)
        return;
    m_pairs.push_back({characterCursor(document, opener), characterCursor(document, closer),
                       document.characterAt(opener), document.characterAt(closer)});
}

bool AutoInsertedClosers::stands(const QTextDocument &document, const Pair &pair)
{
    return holds(document, pair.opener, pair.openerCharacter) &&
           holds(document, pair.closer, pair.closerCharacter) &&
           pair.opener.selectionStart() < pair.closer.selectionStart();
}

bool AutoInsertedClosers::isAutoInserted(const QTextDocument &document, int position,
                                         QChar closer) const
{
    return std::any_of(m_pairs.begin(), m_pairs.end(), [&](const Pair &pair) {
        return pair.closerCharacter == closer && pair.closer.selectionStart() == position &&
               stands(document, pair);
    });
}

void AutoInsertedClosers::caretMoved(const QTextDocument &document, int caret)
{
    // For "{}" at positions 0 and 1, caret 1 keeps the pair, while 0 and 2 are outside and drop
    // it.
    std::erase_if(m_pairs, [&](const Pair &pair) {
        return !stands(document, pair) || caret <= pair.opener.selectionStart() ||
               caret > pair.closer.selectionStart();
    });
}

} // namespace ulvo
