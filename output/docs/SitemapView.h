#pragma once

#include "output/docs/Documentable.h"

#include <QWidget>

class QLabel;

namespace ulvo {

// One breadcrumb of the documentation viewer: the title of a page of the catalogue, followed by
// a chevron unless it is the last crumb. A click asks the viewer to show its page.
class SitemapView : public QWidget
{
    Q_OBJECT

public:
    SitemapView(Documentable documentable, bool showsChevron, QWidget *parent = nullptr);

    const Documentable &documentable() const { return m_documentable; }
    QLabel *titleLabel() const { return m_title; }

signals:
    void clicked(const ulvo::Documentable &documentable);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Documentable m_documentable;
    QLabel *m_title;
};

} // namespace ulvo
