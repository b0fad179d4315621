/*
 * Builds a grid with one popup and writes the user's pick back to the node. configure() fills the
 * popup from the node's property and keeps that property; selectOutput() later turns an item index
 * into a type and stores it through write().
 */
#include "nodes/transform/ui/TidyNodeProperties.h"

#include "panels/OptionGrid.h"

#include <QVBoxLayout>

namespace ulvo {

namespace {

// Sets the item order. configure() preselects by casting the stored type to an index, so each
// enumerator's value must equal its position here.
constexpr TidyOutputType outputTypes[] = {TidyOutputType::HTML, TidyOutputType::XHTML,
                                          TidyOutputType::XML};

} // namespace

TidyNodeProperties::TidyNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

TidyNodeProperties::~TidyNodeProperties() = default;

void TidyNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                   const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<TidyNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<TidyNodeProperty> property = node->tidyProperty();
    m_property = property;

    m_outputPopUp = new QComboBox;
    m_outputPopUp->setObjectName(QStringLiteral("outputPopUp"));
    for (const TidyOutputType type : outputTypes)
        m_outputPopUp->addItem(tidyOutputTypeTitle(type));
    m_outputPopUp->setCurrentIndex(int(property->value().outputType));
    // activated fires for user picks only, so the setCurrentIndex() above stores nothing.
    connect(m_outputPopUp, &QComboBox::activated, this, &TidyNodeProperties::selectOutput);

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Output"), m_outputPopUp);
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(grid);
    stack()->addWidget(box);
}

void TidyNodeProperties::selectOutput(int index)
{
    if (index < 0 || index >= int(std::size(outputTypes)))
        return;
    const TidyOutputType type = outputTypes[index];
    write(m_property, [type](TidyNodeProperty &property) {
        TidyNodePropertyWrapper settings = property.value();
        // Picking the item already shown also fires activated; false reports that nothing changed.
        if (settings.outputType == type)
            return false;
        settings.outputType = type;
        property.setValue(std::move(settings));
        return true;
    });
}

} // namespace ulvo
