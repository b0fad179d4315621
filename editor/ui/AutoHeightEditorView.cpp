#include "editor/ui/AutoHeightEditorView.h"

#include "editor/EditorThemes.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace ulvo {

AutoHeightEditorView::AutoHeightEditorView(QWidget *parent) : EditorView(parent)
{
    setSelectionFillerDrawing(false);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] {
                if (m_heightConstraint)
                    updateHeight();
            });
}

AutoHeightEditorView *AutoHeightEditorView::makeEditorView(QWidget *parent)
{
    auto *view = new AutoHeightEditorView(parent);
    view->setFont(currentEditorTheme().defaultTextAttributes(currentFontSizeText()).format.font());
    return view;
}

void AutoHeightEditorView::setHeightConstraint(bool on)
{
    m_heightConstraint = on;
    if (on)
        updateHeight();
    else
        setFixedHeight(QWIDGETSIZE_MAX), setMinimumHeight(0);
}

void AutoHeightEditorView::changeEvent(QEvent *event)
{
    EditorView::changeEvent(event);
    // The plain-text layout measures its size in lines, so a new font that leaves the number of
    // lines as it was announces no size change: the height is measured again here.
    if (event->type() == QEvent::FontChange && m_heightConstraint)
        updateHeight();
}

int AutoHeightEditorView::updateHeight()
{
    qreal textHeight = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        textHeight += blockBoundingRect(block).height();
    const int height =
        int(std::ceil((m_minHeight < textHeight ? textHeight + 10 : m_minHeight) + 10));
    if (m_heightConstraint) {
        setFixedHeight(height);
        updateGeometry();
    }
    return height;
}

} // namespace ulvo
