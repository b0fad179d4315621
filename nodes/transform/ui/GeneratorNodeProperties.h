#pragma once

#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/ui/GeneratorController.h"
#include "panels/DefaultGridProperties.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

class QVBoxLayout;

namespace ulvo {

// The Generator node's panel: the generator type popup ("generatorPopUp") and, under it in
// "generatorStack", the panel of the current generator. That panel edits a copy of the node's
// generator; every edit it hands over is stored through the node's property at once and reported
// as a document edit. Choosing another type replaces the generator by a new one of that type with
// its defaults; choosing the type in use changes nothing. Showing the panel writes nothing.
class GeneratorNodeProperties : public DefaultGridProperties
{
    Q_OBJECT

public:
    explicit GeneratorNodeProperties(QWidget *parent = nullptr);
    ~GeneratorNodeProperties() override;

    void configure(const std::shared_ptr<Inspectable> &object,
                   const std::shared_ptr<Project> &project) override;
    void commitEdits() override;

    QComboBox *generatorPopUp() const { return m_generatorPopUp; }
    GeneratorController *currentGeneratorController() const { return m_currentController; }

    // The user picked the type of item `index`.
    void selectGenerator(int index);

private:
    void showGeneratorController(GeneratorController *controller);
    void storeGenerator(const Generator &generator);

    std::weak_ptr<GeneratorProperty> m_property;
    QPointer<QComboBox> m_generatorPopUp;
    QPointer<QVBoxLayout> m_generatorStack;
    QPointer<GeneratorController> m_currentController;
};

} // namespace ulvo
