/*
 * Builds one crumb as a row of one or two labels, and turns a left-button release inside it into a
 * `clicked` signal that carries its own page.
 */
#include "output/docs/SitemapView.h"

#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace ulvo {

// `m_title` takes its text from `m_documentable`, since the parameter has been moved from by then.
// This relies on the header declaring `m_documentable` before `m_title`.
SitemapView::SitemapView(Documentable documentable, bool showsChevron, QWidget *parent)
    : QWidget(parent), m_documentable(std::move(documentable)),
      m_title(new QLabel(m_documentable.title(), this))
{
    setObjectName(QStringLiteral("sitemapCrumb"));
    setCursor(Qt::PointingHandCursor);
    // Maximum keeps the crumb from growing past its labels when the row has width to spare, so the
    // clickable area stays at the text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_title->setFont(Fonts::systemFont(13, Fonts::Weight::SemiBold));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText,
                     NamedColors::color(QStringLiteral("secondaryLabelColor")));
    m_title->setPalette(palette);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    if (showsChevron) {
        auto *chevron = new QLabel(QStringLiteral("›"), this);
        chevron->setObjectName(QStringLiteral("sitemapChevron"));
        chevron->setFont(Fonts::systemFont(13, Fonts::Weight::SemiBold));
        chevron->setPalette(palette);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
}

void SitemapView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Last: showing the page replaces the crumbs, this one included.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_documentable);
}

} // namespace ulvo
