#pragma once

#include "nodes/transform/ui/GeneratorController.h"

#include <QComboBox>
#include <QPointer>
#include <QStringList>

namespace ulvo {

// The PKCE generator's panel: the code challenge method ("codeChallengePopUp") and the output
// form ("outputPopUp"), each handed over when the user picks an item.
class PKCEGeneratorController : public GeneratorController
{
    Q_OBJECT

public:
    // Item n of each popup is the case of raw value n.
    static const QStringList challengeMethodTitles;
    static const QStringList outputFormatTitles;

    explicit PKCEGeneratorController(PKCEGenerator generator, QWidget *parent = nullptr);

    Generator generator() const override { return m_generator; }

    QComboBox *challengeMethodPopUp() const { return m_challengeMethodPopUp; }
    QComboBox *outputPopUp() const { return m_outputPopUp; }

private:
    PKCEGenerator m_generator;
    QPointer<QComboBox> m_challengeMethodPopUp;
    QPointer<QComboBox> m_outputPopUp;
};

} // namespace ulvo
