#include "panels/TextViewOutputBar.h"

#include "editor/EditorThemes.h"
#include "platform/theme/NamedColors.h"

#include <QPaintEvent>
#include <QPainter>

namespace ulvo {

void TextViewOutputBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The theme is read at every redraw, so a theme change shows at the next one; the bar lies
    // in the themed output, so its border takes the theme's appearance, not the desktop's.
    const EditorTheme theme = currentEditorTheme();
    painter.fillRect(event->rect(), theme.backgroundColor());
    painter.fillRect(QRect(0, 0, width(), 1),
                     NamedColors::color(QStringLiteral("primaryBorderColor"), theme.appearance()));
}

} // namespace ulvo
