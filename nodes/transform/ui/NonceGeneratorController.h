#pragma once

#include "nodes/transform/ui/GeneratorController.h"
#include "nodes/transform/ui/WrappingSampleView.h"

#include <QLineEdit>
#include <QPointer>

namespace ulvo {

// The Nonce generator's panel: the number of random characters ("lengthField", up to five
// digits), handed over at every keystroke; a blank field is 0. The stored output encoding has no
// control and is kept as it is.
class NonceGeneratorController : public GeneratorController
{
    Q_OBJECT

public:
    explicit NonceGeneratorController(NonceGenerator generator, QWidget *parent = nullptr);

    Generator generator() const override { return m_generator; }

    QLineEdit *lengthField() const { return m_lengthField; }

private:
    void lengthDidChange();

    NonceGenerator m_generator;
    QPointer<QLineEdit> m_lengthField;
};

// The UUID generator's panel: a sample value ("uuidSample"), selectable so it can be copied, that
// breaks onto a second line in a narrow panel.
// Every run makes a new UUID, so the sample is never what a run gives; the generator's stored
// fields have no control.
class UUIDGeneratorController : public GeneratorController
{
    Q_OBJECT

public:
    explicit UUIDGeneratorController(UUIDGenerator generator, QWidget *parent = nullptr);

    Generator generator() const override { return m_generator; }

    WrappingSampleView *sampleView() const { return m_sampleView; }

private:
    UUIDGenerator m_generator;
    QPointer<WrappingSampleView> m_sampleView;
};

} // namespace ulvo
