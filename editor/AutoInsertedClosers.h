#pragma once

#include <QChar>
#include <QTextCursor>

#include <vector>

class QTextDocument;

namespace ulvo {

// The closers an editor put in itself for a typed opener ("{" gives "{}"), remembered so that
// typing that closer right before it steps over it instead of doubling it. A closer is remembered
// while its pair stands and the caret stays between the opener and the closer; once the caret
// leaves the pair, or either character is edited away, the closer is the user's text like any
// other and typing a closer before it inserts one.
//
// Each character is held by a one-character cursor that moves with the edits around it, so text
// typed inside the pair, or before or after it, leaves the record intact. Main thread only.
class AutoInsertedClosers
{
public:
    // Remembers the pair whose opener is at `opener` and whose closer is at `closer` in
    // `document`.
    void add(QTextDocument &document, int opener, int closer);
    // Whether `closer` is the character at `position` and was put there by add(), its pair still
    // standing.
    bool isAutoInserted(const QTextDocument &document, int position, QChar closer) const;
    // Forgets the pairs the caret at `caret` is no longer inside, and those whose characters are
    // gone.
    void caretMoved(const QTextDocument &document, int caret);
    void clear() { m_pairs.clear(); }
    bool isEmpty() const { return m_pairs.empty(); }

private:
    struct Pair
    {
        QTextCursor opener;
        QTextCursor closer;
        QChar openerCharacter;
        QChar closerCharacter;
    };
    static bool stands(const QTextDocument &document, const Pair &pair);

    // Innermost last: pairs are typed inside one another.
    std::vector<Pair> m_pairs;
};

} // namespace ulvo
