/*
 * Picks the panel for a generator by the type its variant holds: make visits the value, and
 * overload resolution among the makeFor functions chooses the controller to construct around it.
 * The new panel has no parent, so the caller must place it in a layout or delete it.
 */
#include "nodes/transform/ui/GeneratorController.h"

#include "nodes/transform/ui/DateGeneratorController.h"
#include "nodes/transform/ui/NonceGeneratorController.h"
#include "nodes/transform/ui/NumberGeneratorController.h"
#include "nodes/transform/ui/PKCEGeneratorController.h"

#include <QHBoxLayout>

namespace ulvo {

namespace {

GeneratorController *makeFor(const DateGenerator &generator)
{
    return new DateGeneratorController(generator);
}
GeneratorController *makeFor(const NonceGenerator &generator)
{
    return new NonceGeneratorController(generator);
}
GeneratorController *makeFor(const NumberGenerator &generator)
{
    return new NumberGeneratorController(generator);
}
GeneratorController *makeFor(const PKCEGenerator &generator)
{
    return new PKCEGeneratorController(generator);
}
GeneratorController *makeFor(const UUIDGenerator &generator)
{
    return new UUIDGeneratorController(generator);
}

} // namespace

QWidget *GeneratorController::leadingRow(QWidget *control)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    layout->addStretch(1);
    return row;
}

GeneratorController *GeneratorController::make(const Generator &generator)
{
    // The lambda is instantiated for each alternative of Generator, so a type added to the variant
    // needs a makeFor overload as well.
    return std::visit([](const auto &alternative) { return makeFor(alternative); }, generator);
}

} // namespace ulvo
