#include "app/PreferencesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>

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
    // Grows to show the whole pane; a pane smaller than the last leaves the user's size alone.
    resize(size().expandedTo(sizeHint()));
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
