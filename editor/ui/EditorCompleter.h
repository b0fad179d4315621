#pragma once

#include "records/AutoCompleteEntry.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;

namespace ulvo {

class EditorView;

// The completion popup as its editor sees it. The editor decides when to ask (0.2 s after
// typing, at once inside a template variable or while the popup is open, or on demand) and which
// keys the popup gets; the completer gathers the results of its sources, shows, refreshes or
// closes the popup, and hands a chosen result back through `EditorView::insertCompletion`.
//
// The completion popup registers a factory at start-up (`EditorView::setCompleterFactory`);
// every editor made afterwards gets its own completer. Main thread only.
class EditorCompleter
{
public:
    struct Query
    {
        // The kinds of entries wanted.
        QList<AutoCompleteEntryType> types;
        // The word to match; nothing lists every entry of those kinds.
        std::optional<QString> word;
        // With no results: close the popup (typing outside a variable), or show it empty.
        bool closeWhenEmpty = true;
    };

    virtual ~EditorCompleter() = default;

    virtual void complete(const Query &query) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // A key pressed in the editor while the popup is open (after the editor closed the popup for
    // Left, Right and Return): the list moves or accepts its row.
    virtual void keyPressed(QKeyEvent *event) = 0;
    // False for the keys the popup keeps (Up, Down and Return).
    virtual bool passesKeyToEditor(const QKeyEvent *event) const = 0;
};

using EditorCompleterFactory = std::function<std::unique_ptr<EditorCompleter>(EditorView &)>;

} // namespace ulvo
