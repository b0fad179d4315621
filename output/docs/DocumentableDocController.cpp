/*
 * Shows one documentation page at a time and keeps the way back and forward. Links, breadcrumbs,
 * the history buttons and changes of theme or settings all end in setDocumentable(), which updates
 * the histories, the breadcrumbs, the text and the buttons, in that order. Until the first show
 * event it only remembers the page, and showEvent() then renders it. goBack() and goForward() move
 * the current page to the opposite list themselves and pass fromHistory, so that setDocumentable()
 * leaves both lists alone.
 */
#include "output/docs/DocumentableDocController.h"

#include "graph/Notifications.h"
#include "output/docs/DocLinks.h"
#include "output/docs/DocPagePresenter.h"
#include "output/docs/SitemapView.h"
#include "output/viewer/OutputFindBar.h"
#include "platform/markdown/LinkPolicy.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace ulvo {

// Members are initialised in the order the header declares them. The breadcrumb layout needs the
// stack and the presenter needs the text view, so those must stay declared before their users.
DocumentableDocController::DocumentableDocController(QWidget *parent)
    : QWidget(parent), m_sitemap(DocSitemap::shared()), m_sitemapStack(new QWidget(this)),
      m_sitemapLayout(new QHBoxLayout(m_sitemapStack)), m_prevButton(new QToolButton(this)),
      m_nextButton(new QToolButton(this)), m_textView(new QTextBrowser(this)),
      m_findBar(new OutputFindBar(this)), m_presenter(new DocPagePresenter(m_textView, 20, this))
{
    setObjectName(QStringLiteral("documentableDocController"));
    m_sitemapStack->setObjectName(QStringLiteral("sitemapStack"));
    m_sitemapStack->setFixedHeight(40);
    m_sitemapLayout->setContentsMargins(20, 8, 20, 0);
    m_sitemapLayout->setSpacing(6);
    m_sitemapLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_prevButton->setObjectName(QStringLiteral("prevHistoryButton"));
    m_prevButton->setText(QStringLiteral("◀"));
    m_prevButton->setAutoRaise(true);
    m_prevButton->setToolTip(tr("Back"));
    m_nextButton->setObjectName(QStringLiteral("nextHistoryButton"));
    m_nextButton->setText(QStringLiteral("▶"));
    m_nextButton->setAutoRaise(true);
    m_nextButton->setToolTip(tr("Forward"));
    connect(m_prevButton, &QToolButton::clicked, this, &DocumentableDocController::goBack);
    connect(m_nextButton, &QToolButton::clicked, this, &DocumentableDocController::goForward);

    auto *navigation = new QHBoxLayout;
    navigation->setContentsMargins(0, 0, 20, 0);
    // The stretch of 1 gives the breadcrumbs the free width and keeps the two buttons at the right
    // edge.
    navigation->addWidget(m_sitemapStack, 1);
    navigation->addWidget(m_prevButton);
    navigation->addWidget(m_nextButton);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    // HexArgb keeps the colour's transparency, which the plain colour name would drop.
    separator->setStyleSheet(
        QStringLiteral("background-color: %1; border: none;")
            .arg(NamedColors::color(QStringLiteral("separatorColor")).name(QColor::HexArgb)));
    auto *separatorRow = new QHBoxLayout;
    separatorRow->setContentsMargins(20, 0, 20, 0);
    separatorRow->addWidget(separator);

    m_textView->setObjectName(QStringLiteral("docTextView"));
    // Links read alike on every page and at every text size.
    m_presenter->setLinkFont(Fonts::systemFont(14));
    // With its own link handling on, the browser would try to load a clicked address as its next
    // document. Switched off, it only reports the click, and followLink() decides what happens.
    m_textView->setOpenLinks(false);
    m_textView->setOpenExternalLinks(false);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_textView, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { followLink(url.toString(QUrl::FullyEncoded)); });
    connect(m_presenter, &DocPagePresenter::pageHighlighted, this,
            &DocumentableDocController::pageHighlighted);

    m_findBar->hide();
    connect(m_findBar, &OutputFindBar::findRequested, this,
            [this](const QString &text, QTextDocument::FindFlags flags, bool incremental) {
                // The flags travel as an int because the header names no QTextDocument type;
                // find() turns them back.
                find(text, int(flags), incremental);
            });
    connect(m_findBar, &OutputFindBar::closed, this, [this] {
        m_findBar->hide();
        m_textView->setFocus();
    });
    auto *findShortcut = new QShortcut(QKeySequence::Find, this);
    // The shortcut works only while the focus is inside this viewer, so it does not take Ctrl+F
    // from other parts of the same window.
    findShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findShortcut, &QShortcut::activated, m_findBar, &OutputFindBar::open);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(navigation);
    layout->addLayout(separatorRow);
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_findBar);

    // Both connections have the viewer as context and end with it, although the notification
    // object is shared and may outlive it.
    connect(&Notifications::shared(), &Notifications::interfaceThemeChanged, this,
            &DocumentableDocController::applyTheme);
    connect(&Notifications::shared(), &Notifications::globalSettingChanged, this,
            &DocumentableDocController::globalSettingDidChange);
    // Both histories are still empty, so both buttons start disabled.
    updateButtons();
}

DocumentableDocController::~DocumentableDocController() = default;

void DocumentableDocController::clearPageCache()
{
    DocPagePresenter::clearPageCache();
}

bool DocumentableDocController::isHighlightPending() const
{
    return m_presenter->isHighlightPending();
}

void DocumentableDocController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_loaded) {
        // Must be set before the call below: setDocumentable() returns early while it is false,
        // and the page would never be rendered.
        m_loaded = true;
        // A page handed over before the viewer was shown is already current: it is not recorded
        // again.
        setDocumentable(m_current ? *m_current : m_sitemap.indexPage(), false);
    }
    // Sent at each show event, not just the first.
    emit appeared();
}

void DocumentableDocController::setDocumentable(const Documentable &page, bool fromHistory)
{
    // Pages are compared by identifier, so showing the same page again, as a theme change does,
    // adds no entry to the back history.
    if (m_current && !fromHistory && m_current->documentationId() != page.documentationId())
        m_prevHistory.append(*m_current);
    m_current = page;
    // A page set before the first show is only remembered, which spares rendering for a viewer
    // nobody opens.
    if (!m_loaded)
        return;
    if (!fromHistory)
        m_nextHistory.clear();
    updateSitemap(page);
    m_presenter->showPage(page);
    // The scroll bar belongs to the view, not the page, so without this a new page could open at
    // the old one's position.
    m_textView->verticalScrollBar()->setValue(0);
    updateButtons();
}

void DocumentableDocController::updateSitemap(const Documentable &page)
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately:
    // the item at once, the widget through deleteLater().
    while (QLayoutItem *item = m_sitemapLayout->takeAt(0)) {
        // A clicked crumb is still handling its click: it goes once that is over.
        if (QWidget *crumb = item->widget()) {
            crumb->hide();
            crumb->setParent(nullptr);
            crumb->deleteLater();
        }
        delete item;
    }
    // Clicking a crumb counts as an ordinary visit: the page left goes on the back history.
    const auto addCrumb = [this](const Documentable &crumbPage, bool chevron) {
        auto *crumb = new SitemapView(crumbPage, chevron, m_sitemapStack);
        connect(crumb, &SitemapView::clicked, this,
                [this](const Documentable &clicked) { setDocumentable(clicked, false); });
        m_sitemapLayout->addWidget(crumb);
        // A child made after its parent came into view starts hidden.
        crumb->show();
    };
    addCrumb(Documentable::mainIndex(QStringLiteral("main_index"), QStringLiteral("Ulvo"),
                                     QStringLiteral("/index")),
             true);
    // Without its leading slash, "/index/tips" splits into "index" and "tips". The loop then looks
    // up "/index" and "/index/tips", giving the crumbs Ulvo, Index and Tips.
    const QStringList components = page.path().mid(1).split(u'/');
    QString running;
    for (const QString &component : components) {
        running += u'/' + component;
        // A step without a page is skipped: a node page's path passes through "/index/nodes",
        // which is not in the catalogue, so its crumb follows Index directly. The last component
        // gets no chevron.
        if (const auto found = m_sitemap.page(running))
            addCrumb(*found, component != components.last());
    }
}

void DocumentableDocController::updateButtons()
{
    m_prevButton->setEnabled(!m_prevHistory.isEmpty());
    m_nextButton->setEnabled(!m_nextHistory.isEmpty());
}

void DocumentableDocController::goBack()
{
    if (!m_prevHistory.isEmpty()) {
        // Taken as a copy, since the entry leaves the list. After Tips, Welcome and Contact us,
        // going back from Contact us takes Welcome, leaves Tips on the back history and puts
        // Contact us on the forward one.
        const Documentable previous = m_prevHistory.takeLast();
        if (m_current)
            m_nextHistory.append(*m_current);
        setDocumentable(previous, true);
    }
    updateButtons();
}

// The mirror of goBack(): the last page left by going back is the first to return.
void DocumentableDocController::goForward()
{
    if (!m_nextHistory.isEmpty()) {
        const Documentable next = m_nextHistory.takeLast();
        if (m_current)
            m_prevHistory.append(*m_current);
        setDocumentable(next, true);
    }
    updateButtons();
}

void DocumentableDocController::applyTheme()
{
    // Before the first show nothing needs redoing, because the page will be rendered then with the
    // colours in force.
    if (m_current && m_loaded)
        setDocumentable(*m_current, false);
}

void DocumentableDocController::globalSettingDidChange(const QString &key)
{
    if (key != QLatin1String("global.options.fontSize") &&
        key != QLatin1String("global.options.editorTheme"))
        return;
    if (m_current && m_loaded)
        setDocumentable(*m_current, false);
}

bool DocumentableDocController::followLink(const QString &target)
{
    // The link is judged as one from the application's own pages; the policy picks the action and
    // this function only carries it out.
    switch (linkAction(target, LinkSource::bundledPage)) {
    case LinkAction::showDocumentation:
        if (const auto page = m_sitemap.page(QUrl(target.trimmed()).path())) {
            setDocumentable(*page, false);
            return true;
        }
        return false;
    case LinkAction::openExample:
        DocLinks::openExample(QUrl(target.trimmed()));
        return true;
    case LinkAction::openExternally:
        DocLinks::openExternally(QUrl(target.trimmed()));
        return true;
    case LinkAction::ignore:
        break;
    }
    return false;
}

void DocumentableDocController::find(const QString &text, int flags, bool incremental)
{
    if (text.isEmpty()) {
        // An empty search text is no failed search, so the bar must not go on showing an earlier
        // miss.
        m_findBar->setFound(true);
        return;
    }
    const auto findFlags = QTextDocument::FindFlags(flags);
    if (incremental) {
        // While the text is being typed, the search starts again where the current match begins:
        // after "do" was found, "doc" can match at the same place instead of jumping to the next
        // one.
        QTextCursor cursor = m_textView->textCursor();
        cursor.setPosition(cursor.selectionStart());
        m_textView->setTextCursor(cursor);
    }
    bool found = m_textView->find(text, findFlags);
    if (!found) {
        // Wrap around once.
        QTextCursor cursor = m_textView->textCursor();
        // A backward search starts over from the end and a forward one from the beginning. The
        // second attempt is the last, so a text that is nowhere on the page ends in a miss.
        cursor.movePosition(findFlags.testFlag(QTextDocument::FindBackward) ? QTextCursor::End
                                                                            : QTextCursor::Start);
        m_textView->setTextCursor(cursor);
        found = m_textView->find(text, findFlags);
    }
    m_findBar->setFound(found);
}

} // namespace ulvo
