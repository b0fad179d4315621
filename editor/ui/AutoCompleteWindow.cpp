/*
 * Builds a frameless tool-tip window around an EditorCompletionController, set up so that showing
 * it leaves activation and focus where they are, and answers which keys go on to the editor.
 */
#include "editor/ui/AutoCompleteWindow.h"

#include "editor/ui/EditorCompletionController.h"
#include "platform/theme/NamedColors.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace ulvo {

// Key_Enter is the keypad's key, which Qt reports apart from Key_Return.
const QList<int> AutoCompleteWindow::exclusiveHandleKeyCodes = {Qt::Key_Up, Qt::Key_Down,
                                                                Qt::Key_Return, Qt::Key_Enter};

AutoCompleteWindow::AutoCompleteWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("autoCompleteWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_controller = new EditorCompletionController;
    layout->addWidget(m_controller);
    // A QWidget subclass paints a style sheet's background only with this attribute; the
    // #autoCompleteWindow selector keeps the border off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#autoCompleteWindow { border: 1px solid %1; background: %2; }")
            .arg(NamedColors::color(QStringLiteral("separatorColor")).name(QColor::HexArgb),
                 NamedColors::color(QStringLiteral("controlBackgroundColor")).name()));
}

bool AutoCompleteWindow::passesKeyToEditor(const QKeyEvent *event) const
{
    return !exclusiveHandleKeyCodes.contains(event->key());
}

} // namespace ulvo
