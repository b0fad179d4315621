/*
 * Lets the user choose the challenge method and output form of a PKCE generator from two popups.
 * The constructor selects the items that match the given generator, and a pick is cast back from
 * its index to the enum, stored in m_generator and announced with generatorDidChange. Titles and
 * enum values are tied together by position alone.
 */
#include "nodes/transform/ui/PKCEGeneratorController.h"

#include "panels/OptionGrid.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace ulvo {

namespace {

QComboBox *makePopUp(const QString &name, const QStringList &titles, int current)
{
    auto *popUp = new QComboBox;
    // As wide as its row allows, down to a few letters in a narrow panel.
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the size policy above, this length of six characters sets the width hint, not the
    // longest title.
    popUp->setMinimumContentsLength(6);
    popUp->setObjectName(name);
    popUp->addItems(titles);
    popUp->setCurrentIndex(current);
    return popUp;
}

} // namespace

// The order matters: "Plain" at index 1 stands for the enum case of value 1. Moving a title
// without its enum case would make a pick store another method.
const QStringList PKCEGeneratorController::challengeMethodTitles = {QStringLiteral("SHA256"),
                                                                    QStringLiteral("Plain")};
const QStringList PKCEGeneratorController::outputFormatTitles = {
    QStringLiteral("JSON"), QStringLiteral("Key-Value delimited pair")};

PKCEGeneratorController::PKCEGeneratorController(PKCEGenerator generator, QWidget *parent)
    : GeneratorController(parent), m_generator(generator)
{
    setObjectName(QStringLiteral("pkceGeneratorController"));
    m_challengeMethodPopUp = makePopUp(QStringLiteral("codeChallengePopUp"), challengeMethodTitles,
                                       int(m_generator.codeChallengeMethod));
    m_outputPopUp =
        makePopUp(QStringLiteral("outputPopUp"), outputFormatTitles, int(m_generator.outputFormat));
    // activated comes from the user's picks, not from setCurrentIndex, and also when the current
    // item is picked again; the comparison below drops that repeat.
    connect(m_challengeMethodPopUp, &QComboBox::activated, this, [this](int index) {
        const auto method = PKCEGeneratorCodeChallengeMethod(index);
        if (index < 0 || method == m_generator.codeChallengeMethod)
            return;
        m_generator.codeChallengeMethod = method;
        emit generatorDidChange(m_generator);
    });
    connect(m_outputPopUp, &QComboBox::activated, this, [this](int index) {
        const auto format = PKCEGeneratorOutputFormat(index);
        if (index < 0 || format == m_generator.outputFormat)
            return;
        m_generator.outputFormat = format;
        emit generatorDidChange(m_generator);
    });

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Code challenge method"), m_challengeMethodPopUp);
    grid->addRow(QStringLiteral("Output as"), m_outputPopUp);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(grid);
}

} // namespace ulvo
