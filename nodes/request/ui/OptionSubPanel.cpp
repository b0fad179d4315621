#include "nodes/request/ui/OptionSubPanel.h"

#include "panels/LineSeparator.h"
#include "panels/OptionGrid.h"

namespace ulvo {

OptionSubPanel::OptionSubPanel(UIPropertyHelper *binder, QWidget *parent)
    : QWidget(parent), m_binder(binder), m_grid(new OptionGrid)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(m_grid);
}

void ChooserPanel::addChooser(const std::shared_ptr<OptionHolder> &options, const QString &title,
                              const QString &objectName, const QStringList &items, int current)
{
    m_binder = bind(options);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("contentStack"));
    m_contentStack = new QVBoxLayout(content);
    m_contentStack->setContentsMargins(0, 0, 0, 0);
    m_chooser = new QComboBox;
    m_chooser->setObjectName(objectName);
    m_chooser->addItems(items);
    m_chooser->setCurrentIndex(current);
    connect(m_chooser, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_chooser->count())
            choiceDidChange(index);
    });
    auto *chooserGrid = new OptionGrid;
    chooserGrid->addRow(title, m_chooser);
    m_contentStack->addWidget(chooserGrid);
    m_contentStack->addWidget(new LineSeparator);
    stack()->addWidget(content);
}

void ChooserPanel::showSubPanel(OptionSubPanel *panel)
{
    if (m_subPanel) {
        delete m_contentStack->replaceWidget(m_subPanel, panel);
        delete m_subPanel;
    } else {
        m_contentStack->addWidget(panel);
    }
    m_subPanel = panel;
}

} // namespace ulvo
