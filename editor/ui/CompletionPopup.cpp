#include "editor/ui/CompletionPopup.h"

#include "editor/ui/AutoCompleteWindow.h"
#include "editor/ui/EditorCompletionController.h"
#include "editor/ui/EditorView.h"

#include <QKeyEvent>

namespace ulvo {

CompletionPopup::CompletionPopup(EditorView &view) : m_view(view)
{}

CompletionPopup::~CompletionPopup()
{
    delete m_window.data();
}

void CompletionPopup::install()
{
    EditorView::setCompleterFactory(
        [](EditorView &view) { return std::make_unique<CompletionPopup>(view); });
}

void CompletionPopup::complete(const Query &query)
{
    const QList<AutoCompleteFilterResult> results =
        m_view.collectCompletions(query.types, query.word);
    if (results.isEmpty() && query.closeWhenEmpty) {
        close();
        return;
    }
    showCompletionWindow(results);
}

bool CompletionPopup::isOpen() const
{
    return m_window && m_window->isVisible();
}

void CompletionPopup::close()
{
    if (!m_window)
        return;
    m_window->hide();
    // Not at once: the close may come from the window's own list, inside its signal.
    m_window->deleteLater();
    m_window = nullptr;
}

void CompletionPopup::keyPressed(QKeyEvent *event)
{
    if (isOpen())
        m_window->controller()->keyPressed(event);
}

bool CompletionPopup::passesKeyToEditor(const QKeyEvent *event) const
{
    // Asked after the key reached the list, which may have closed the popup by choosing a row:
    // the key stays with the list all the same.
    return !AutoCompleteWindow::exclusiveHandleKeyCodes.contains(event->key());
}

void CompletionPopup::showCompletionWindow(const QList<AutoCompleteFilterResult> &results)
{
    if (isOpen()) {
        m_window->controller()->show(results);
        m_window->adjustSize();
        return;
    }
    close();
    m_window = new AutoCompleteWindow(&m_view);
    QObject::connect(m_window->controller(), &EditorCompletionController::resultChosen, &m_view,
                     [this](const AutoCompleteFilterResult &result) {
                         m_view.insertCompletion(result.entry, result.filterWord);
                     });
    m_window->controller()->show(results);
    m_window->adjustSize();
    // Under the caret, the list's text roughly in line with the typed word.
    const QRect caret = m_view.currentInsertionPoint();
    m_window->move(m_view.viewport()->mapToGlobal(QPoint(caret.x() - 36, caret.bottom() + 4)));
    m_window->show();
}

} // namespace ulvo
