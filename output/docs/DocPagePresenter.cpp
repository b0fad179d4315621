#include "output/docs/DocPagePresenter.h"

#include "editor/EditorThemes.h"
#include "editor/LineAttachment.h"
#include "output/docs/DocCodeSections.h"
#include "output/docs/Documentable.h"
#include "output/docs/SourceBlock.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "platform/text/AttributedText.h"
#include "platform/theme/NamedColors.h"

#include <QCoreApplication>
#include <QHash>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QThreadPool>

#include <utility>
#include <vector>

namespace ulvo {

namespace {

// Rendered pages with their colours, by page and look. Bounded: a reader visits a few dozen
// pages; a long session with many looks simply starts over.
constexpr int kMaximumCachedPages = 96;

QHash<QString, std::shared_ptr<const QTextDocument>> &pageCache()
{
    static QHash<QString, std::shared_ptr<const QTextDocument>> cache;
    return cache;
}

QString cacheKey(const Documentable &page)
{
    // The label colour stands for the appearance, whose named colours the rows take.
    return page.documentationId() + u'|' + currentEditorTheme().themeName() + u'|' +
           currentFontSizeText() + u'|' +
           NamedColors::color(QStringLiteral("labelColor")).name(QColor::HexArgb);
}

// Gives every link of `document` the view's own link style.
void styleLinks(QTextDocument &document, const QFont &font)
{
    QTextCharFormat link;
    AttributedText::setFont(link, font);
    link.setForeground(NamedColors::color(QStringLiteral("linkColor")));
    link.setUnderlineStyle(QTextCharFormat::NoUnderline);
    // Found first: a format change may merge or split the fragments being walked.
    std::vector<std::pair<int, int>> links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                links.emplace_back(fragment.position(), fragment.length());
        }
    }
    QTextCursor cursor(&document);
    for (const auto &[position, length] : links) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(link);
    }
}

void keep(const QString &key, const QTextDocument &document)
{
    auto &cache = pageCache();
    if (cache.size() >= kMaximumCachedPages)
        cache.clear();
    cache.insert(key, std::shared_ptr<const QTextDocument>(document.clone()));
}

} // namespace

DocPagePresenter::DocPagePresenter(QTextBrowser *view, qreal documentMargin, QObject *parent)
    : QObject(parent), m_view(view), m_documentMargin(documentMargin)
{
    SourceBlock::drawBeneathText(view);
}

void DocPagePresenter::setLinkFont(const QFont &font)
{
    m_linkFont = font;
}

void DocPagePresenter::clearPageCache()
{
    pageCache().clear();
}

void DocPagePresenter::setDocument(std::unique_ptr<QTextDocument> document)
{
    // Margin and tab stops before the layout exists: each change lays a laid-out page out again.
    document->setDocumentMargin(m_documentMargin);
    // The markdown's paragraph style leaves a list item's mark and text to the default tab
    // stops; Qt's lie 80 pixels apart, which would set the text far off its mark.
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(MarkdownRenderer::listIndent);
    document->setDefaultTextOption(option);
    LineAttachment::registerWith(document.get());
    if (m_linkFont)
        styleLinks(*document, *m_linkFont);
    // The view deletes only a document it made itself; ours are its children and the one shown
    // before goes once the view no longer shows it.
    const QPointer<QTextDocument> previous = m_document;
    document->setParent(m_view);
    m_document = document.release();
    m_view->setDocument(m_document);
    if (previous && previous != m_document)
        delete previous;
}

void DocPagePresenter::showDocument(std::unique_ptr<QTextDocument> document)
{
    ++m_generation;
    m_highlightPending = false;
    setDocument(std::move(document));
}

void DocPagePresenter::showPage(const Documentable &page)
{
    const quint64 generation = ++m_generation;
    const QString key = cacheKey(page);
    if (const auto cached = pageCache().value(key)) {
        m_highlightPending = false;
        setDocument(std::unique_ptr<QTextDocument>(cached->clone()));
        return;
    }
    RenderedPage rendered = page.render();
    setDocument(std::move(rendered.document));
    if (rendered.sections.empty()) {
        keep(key, *m_document);
        m_highlightPending = false;
        return;
    }
    m_highlightPending = true;
    QPointer<DocPagePresenter> self(this);
    QThreadPool::globalInstance()->start(
        [self, generation, key, sections = std::move(rendered.sections),
         theme = currentEditorTheme(), fontSize = currentFontSizeText()] {
            auto colours = DocCodeSections::highlight(sections, theme, fontSize);
            // The presenter may be gone by now: the result goes to the main thread, which alone
            // may look at it.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, key, sections, colours = std::move(colours)] {
                    if (!self || self->m_generation != generation || !self->m_document)
                        return;
                    DocCodeSections::apply(*self->m_document, sections, colours);
                    keep(key, *self->m_document);
                    self->m_highlightPending = false;
                    emit self->pageHighlighted();
                },
                Qt::QueuedConnection);
        });
}

} // namespace ulvo
