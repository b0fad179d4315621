/*
 * Builds a type popup above a slot that holds one generator panel, and keeps both in step with the
 * node's generator property. A choice in the popup goes through selectGenerator, which stores a
 * default generator of that type and then swaps the panel; an edit inside the panel arrives
 * through generatorDidChange at storeGenerator and leaves the panel in place. Both paths read the
 * current wrapper, change its generator and set it back, so whatever else the wrapper holds
 * survives.
 */
#include "nodes/transform/ui/GeneratorNodeProperties.h"

#include "nodes/transform/ui/GeneratorController.h"
#include "panels/OptionGrid.h"

#include <QVBoxLayout>

namespace ulvo {

namespace {

// The popup's items follow this order, and configure uses the numeric value of a GeneratorType as
// the item index, so the entries must stand in the order of the enum's values.
constexpr GeneratorType generatorTypes[] = {GeneratorType::Date, GeneratorType::Nonce,
                                            GeneratorType::Number, GeneratorType::PKCE,
                                            GeneratorType::UUID};

} // namespace

GeneratorNodeProperties::GeneratorNodeProperties(QWidget *parent) : DefaultGridProperties(parent)
{}

GeneratorNodeProperties::~GeneratorNodeProperties() = default;

void GeneratorNodeProperties::configure(const std::shared_ptr<Inspectable> &object,
                                        const std::shared_ptr<Project> &project)
{
    const auto node = configureFor<GeneratorNode>(object, project);
    if (!node)
        return;
    const std::shared_ptr<GeneratorProperty> property = node->generatorProperty();
    m_property = property;
    const Generator generator = property->value().generator;

    m_generatorPopUp = new QComboBox;
    // As wide as its row allows, down to a few letters in a narrow panel.
    m_generatorPopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_generatorPopUp->setMinimumContentsLength(6);
    m_generatorPopUp->setObjectName(QStringLiteral("generatorPopUp"));
    for (const GeneratorType type : generatorTypes)
        m_generatorPopUp->addItem(generatorTypeTitle(type));
    m_generatorPopUp->setCurrentIndex(int(generatorType(generator)));
    // activated fires for user choices only, so setting the index above stores nothing.
    connect(m_generatorPopUp, &QComboBox::activated, this,
            &GeneratorNodeProperties::selectGenerator);

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Generator"), m_generatorPopUp);
    auto *gridBox = new QWidget;
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 10, 0, 10);
    gridLayout->addWidget(grid);
    stack()->addWidget(gridBox);
    addSeparator();

    auto *generatorStack = new QWidget;
    generatorStack->setObjectName(QStringLiteral("generatorStack"));
    m_generatorStack = new QVBoxLayout(generatorStack);
    m_generatorStack->setContentsMargins(0, 0, 0, 0);
    stack()->addWidget(generatorStack);
    showGeneratorController(GeneratorController::make(generator));
}

void GeneratorNodeProperties::showGeneratorController(GeneratorController *controller)
{
    connect(controller, &GeneratorController::generatorDidChange, this,
            &GeneratorNodeProperties::storeGenerator);
    if (m_currentController) {
        // replaceWidget puts the new panel in the old one's place and returns the old layout item,
        // which the caller owns. Deleting that item leaves its widget alive, hence the second
        // delete.
        delete m_generatorStack->replaceWidget(m_currentController, controller);
        delete m_currentController;
    } else {
        m_generatorStack->addWidget(controller);
    }
    m_currentController = controller;
}

void GeneratorNodeProperties::selectGenerator(int index)
{
    // Five items give the valid indexes 0 to 4; -1 or 5 ends here before the table is read.
    if (index < 0 || index >= int(std::size(generatorTypes)))
        return;
    const GeneratorType type = generatorTypes[index];
    Generator generator;
    const bool written = write(m_property, [&](GeneratorProperty &property) {
        GeneratorPropertyWrapper wrapper = property.value();
        // The type in use keeps its settings.
        if (generatorType(wrapper.generator) == type)
            return false;
        wrapper.generator = makeDefaultGenerator(type);
        generator = wrapper.generator;
        property.setValue(std::move(wrapper));
        return true;
    });
    // generator is filled in only when the type differs, so the panel is rebuilt only after a
    // write; picking the type in use keeps the panel and any text half typed in it.
    if (written)
        showGeneratorController(GeneratorController::make(generator));
}

void GeneratorNodeProperties::storeGenerator(const Generator &generator)
{
    write(m_property, [&](GeneratorProperty &property) {
        GeneratorPropertyWrapper wrapper = property.value();
        wrapper.generator = generator;
        property.setValue(std::move(wrapper));
    });
}

void GeneratorNodeProperties::commitEdits()
{
    if (m_currentController)
        m_currentController->commitEdits();
}

} // namespace ulvo
