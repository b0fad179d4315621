#pragma once

#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/EditorCompleter.h"

#include <QPointer>

namespace ulvo {

// The completion popup of one editor: asks the editor's sources, opens its window under the
// caret (or refills the open one), passes the keys the editor hands over to the list, and
// inserts the chosen result through the editor. `install()` makes it every editor's completer.
class CompletionPopup : public EditorCompleter
{
public:
    explicit CompletionPopup(EditorView &view);
    ~CompletionPopup() override;

    // Registers the popup as the completer of every editor made from now on.
    static void install();

    void complete(const Query &query) override;
    bool isOpen() const override;
    void close() override;
    void keyPressed(QKeyEvent *event) override;
    bool passesKeyToEditor(const QKeyEvent *event) const override;

    AutoCompleteWindow *window() const { return m_window; }

private:
    void showCompletionWindow(const QList<AutoCompleteFilterResult> &results);

    EditorView &m_view;
    QPointer<AutoCompleteWindow> m_window;
};

} // namespace ulvo
