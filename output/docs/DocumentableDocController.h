#pragma once

#include "output/docs/DocSitemap.h"
#include "output/docs/Documentable.h"

#include <QList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QTextBrowser;
class QToolButton;

namespace ulvo {

class DocPagePresenter;
class OutputFindBar;

// The documentation viewer: one page of the catalogue at a time under a row of breadcrumbs, with
// back and forward over the pages visited, and a find bar (Ctrl+F). It is the Doc pane of every
// document window and the content of the help window.
//
// Links go through the link policy as links of the application's own pages: documentation links
// show their page here, example links and web and mail links go to DocLinks, everything else
// does nothing. Pages are shown through a `DocPagePresenter`: the text at once, the colours of
// code sections as soon as a worker has them. The first page is rendered when the viewer is
// first shown. Main thread only.
class DocumentableDocController : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentableDocController(QWidget *parent = nullptr);
    ~DocumentableDocController() override;

    // Shows `page`. Unless `fromHistory`, the page shown before goes on the back history (when it
    // is another page) and, once the viewer is shown, the forward history is emptied.
    void setDocumentable(const Documentable &page, bool fromHistory = false);
    void goBack();
    void goForward();
    // The appearance or editor theme changed: the page is shown again in its colours.
    void applyTheme();
    // Only "global.options.fontSize" and "global.options.editorTheme" change what a page shows.
    void globalSettingDidChange(const QString &key);
    // What a click on a link in the page does; true when the viewer or DocLinks took it.
    bool followLink(const QString &target);

    const std::optional<Documentable> &currentDocumentable() const { return m_current; }
    const QList<Documentable> &prevHistory() const { return m_prevHistory; }
    const QList<Documentable> &nextHistory() const { return m_nextHistory; }
    QTextBrowser *textView() const { return m_textView; }
    QWidget *sitemapStack() const { return m_sitemapStack; }
    QToolButton *prevHistoryButton() const { return m_prevButton; }
    QToolButton *nextHistoryButton() const { return m_nextButton; }
    OutputFindBar *findBar() const { return m_findBar; }
    // Whether the shown page's code sections still wait for their colours.
    bool isHighlightPending() const;

    // Forgets every coloured page kept (tests measure a first render with it).
    static void clearPageCache();

signals:
    // The code sections of the shown page have their colours.
    void pageHighlighted();
    // The viewer came into view (its pane was chosen, or its window shown): a document window
    // marks the Doc segment of its pane selector.
    void appeared();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateSitemap(const Documentable &page);
    void updateButtons();
    void find(const QString &text, int flags, bool incremental);

    const DocSitemap &m_sitemap;
    std::optional<Documentable> m_current;
    QList<Documentable> m_prevHistory;
    QList<Documentable> m_nextHistory;
    bool m_loaded = false;

    QWidget *m_sitemapStack;
    QHBoxLayout *m_sitemapLayout;
    QToolButton *m_prevButton;
    QToolButton *m_nextButton;
    QTextBrowser *m_textView;
    OutputFindBar *m_findBar;
    DocPagePresenter *m_presenter;
};

} // namespace ulvo
