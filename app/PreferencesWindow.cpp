#include "app/PreferencesWindow.h"

#include "platform/theme/ScreenFit.h"

#include <QAction>
#include <QActionGroup>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QWindow>

namespace ulvo {

PreferencesWindow::PreferencesWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("preferencesWindow"));
    m_toolBar = addToolBar(QStringLiteral("Preferences"));
    m_toolBar->setObjectName(QStringLiteral("preferencesToolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->toggleViewAction()->setEnabled(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(32, 32));
    setContextMenuPolicy(Qt::NoContextMenu);
    m_items = new QActionGroup(this);
    m_items->setExclusive(true);
    m_stack = new QStackedWidget;
    setCentralWidget(m_stack);
}

void PreferencesWindow::addPane(const QString &title, const QIcon &icon, PaneFactory factory)
{
    const int index = int(m_panes.size());
    m_panes.append({title, std::move(factory), nullptr});
    QAction *item = m_toolBar->addAction(icon, title);
    item->setCheckable(true);
    m_items->addAction(item);
    connect(item, &QAction::triggered, this, [this, index] { selectPane(index); });
    // A placeholder keeps the stack's indexes those of the toolbar until the pane is made.
    m_stack->addWidget(new QWidget);
}

QWidget *PreferencesWindow::pane(int index) const
{
    return index >= 0 && index < m_panes.size() ? m_panes.at(index).widget : nullptr;
}

void PreferencesWindow::selectPane(int index)
{
    if (index < 0 || index >= m_panes.size())
        return;
    Pane &pane = m_panes[index];
    if (!pane.widget) {
        pane.widget = pane.factory();
        QWidget *placeholder = m_stack->widget(index);
        m_stack->insertWidget(index, pane.widget);
        m_stack->removeWidget(placeholder);
        delete placeholder;
    }
    m_selected = index;
    m_stack->setCurrentIndex(index);
    m_items->actions().at(index)->setChecked(true);
    setWindowTitle(pane.title);
    // Grows to show the whole pane, though never past the screen; a pane smaller than the last
    // leaves the user's size alone.
    const QMargins margins = frameMargins();
    const QScreen *shownOn = ScreenFit::screenFor(geometry().marginsAdded(margins), screen());
    QSize wanted = size().expandedTo(sizeHint());
    if (shownOn)
        wanted = wanted.boundedTo(shownOn->availableGeometry().size().shrunkBy(margins));
    resize(wanted);
    // Grown past the bottom or the right, it moves back onto the screen.
    if (isVisible())
        setGeometry(ScreenFit::onScreen(geometry().marginsAdded(margins), screen())
                        .marginsRemoved(margins));
}

QMargins PreferencesWindow::frameMargins() const
{
    return ScreenFit::frameMargins(windowHandle());
}

void PreferencesWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // It keeps no frame: the first time it opens in the middle of its screen, all of it on it.
    if (!m_placed) {
        m_placed = true;
        const QMargins margins = frameMargins();
        setGeometry(ScreenFit::centredOn(geometry().marginsAdded(margins), screen())
                        .marginsRemoved(margins));
        ScreenFit::fitWhenFramed(windowHandle());
    }
}

void PreferencesWindow::showWindow()
{
    if (m_selected < 0 && !m_panes.isEmpty())
        selectPane(0);
    show();
    raise();
    activateWindow();
}

} // namespace ulvo
