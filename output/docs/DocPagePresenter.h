#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QTextBrowser;
class QTextDocument;

namespace ulvo {

class Documentable;

// Shows documentation pages in a text view, the same way wherever a page is shown (the Doc pane,
// the help window, the node picker's description): the page's text at once, then its code
// sections coloured with the editor theme on a worker thread (one JavaScript engine per
// section), set in rounded blocks that the view draws beneath the text (`SourceBlock`). Coloured
// pages are kept per page, editor theme, appearance and font size (96 at most, shared by every
// presenter), so a page seen before shows coloured straight away.
//
// The documents shown belong to the view (its children) and go when the next one is shown or
// with the view. Main thread only; the colours come back through a queued call that checks the
// presenter still shows that page.
class DocPagePresenter : public QObject
{
    Q_OBJECT

public:
    DocPagePresenter(QTextBrowser *view, qreal documentMargin, QObject *parent = nullptr);

    // What links look like in this view, whatever the page made of them: `font`, the link
    // colour of the appearance shown and no underline. Without it they keep the page's look.
    void setLinkFont(const QFont &font);

    void showPage(const Documentable &page);
    // Shows text that is no page (a snippet's description); colours still due for a page shown
    // before are dropped.
    void showDocument(std::unique_ptr<QTextDocument> document);

    QTextDocument *document() const { return m_document; }
    // Whether the shown page's code sections still wait for their colours.
    bool isHighlightPending() const { return m_highlightPending; }

    // Forgets every coloured page kept (tests measure a first render with it).
    static void clearPageCache();

signals:
    // The code sections of the shown page have their colours.
    void pageHighlighted();

private:
    void setDocument(std::unique_ptr<QTextDocument> document);

    QTextBrowser *m_view;
    qreal m_documentMargin;
    std::optional<QFont> m_linkFont;
    QPointer<QTextDocument> m_document;
    bool m_highlightPending = false;
    quint64 m_generation = 0;
};

} // namespace ulvo
