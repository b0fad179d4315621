#pragma once

#include "nodes/transform/ui/GeneratorController.h"

#include <QLineEdit>
#include <QPointer>

namespace ulvo {

// The Random Number generator's panel: the two bounds ("minNumberField", "maxNumberField"),
// each taking only whole 64-bit numbers. A bound is handed over as soon as its text reads as a
// number, so a run never uses a bound the field no longer shows; a blank field stands for the
// default (0 for Min, 10 for Max), and a text that does not read when the edit ends (a lone
// sign) gives the default too.
class NumberGeneratorController : public GeneratorController
{
    Q_OBJECT

public:
    explicit NumberGeneratorController(NumberGenerator generator, QWidget *parent = nullptr);

    Generator generator() const override { return m_generator; }
    void commitEdits() override;

    QLineEdit *minNumberField() const { return m_minNumberField; }
    QLineEdit *maxNumberField() const { return m_maxNumberField; }

private:
    // Takes the bound `field` shows; `ending` when its edit ends.
    void boundDidChange(QLineEdit *field, bool ending);

    NumberGenerator m_generator;
    QPointer<QLineEdit> m_minNumberField;
    QPointer<QLineEdit> m_maxNumberField;
};

} // namespace ulvo
