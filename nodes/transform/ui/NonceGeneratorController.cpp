/*
 * Two generator panels that each keep their own copy of a generator. The nonce panel turns an edit
 * of its length field into a new length in the copy and emits the whole copy when the number
 * changed. The UUID panel emits nothing: it draws one sample when it is built and returns its copy
 * unchanged.
 */
#include "nodes/transform/ui/NonceGeneratorController.h"

#include "nodes/transform/ui/WrappingSampleView.h"

#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"
#include "platform/theme/Fonts.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace ulvo {

namespace {

constexpr int lengthFieldWidth = 120;

// The layout is created on the controller, which makes the controller the grid's parent and owner.
void placeGrid(QWidget *controller, OptionGrid *grid)
{
    auto *layout = new QVBoxLayout(controller);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
}

} // namespace

NonceGeneratorController::NonceGeneratorController(NonceGenerator generator, QWidget *parent)
    : GeneratorController(parent), m_generator(generator)
{
    setObjectName(QStringLiteral("nonceGeneratorController"));
    m_lengthField = new QLineEdit(QString::number(m_generator.length));
    m_lengthField->setObjectName(QStringLiteral("lengthField"));
    m_lengthField->setFixedWidth(lengthFieldWidth);
    // Five digits at most: the longest length a nonce may have.
    static_assert(NonceGenerator::maxLength == 99999);
    m_lengthField->setValidator(new DecimalFormatter(m_lengthField));
    connect(m_lengthField, &QLineEdit::textEdited, this,
            &NonceGeneratorController::lengthDidChange);

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Nonce length"), leadingRow(m_lengthField));
    placeGrid(this, grid);
}

void NonceGeneratorController::lengthDidChange()
{
    // The formatter lets through digits only, so a blank field is the only text that does not
    // read as a number, and it means no characters.
    const qint64 length = m_lengthField->text().toLongLong();
    // Numbers are compared, not texts: 16 retyped as 016 is still 16, and nothing is handed over.
    if (length == m_generator.length)
        return;
    m_generator.length = length;
    emit generatorDidChange(m_generator);
}

UUIDGeneratorController::UUIDGeneratorController(UUIDGenerator generator, QWidget *parent)
    : GeneratorController(parent), m_generator(generator)
{
    setObjectName(QStringLiteral("uuidGeneratorController"));
    // generate runs once here, so the sample stays the same for as long as the panel exists.
    m_sampleView = new WrappingSampleView(m_generator.generate().body, Fonts::systemFont(12));
    m_sampleView->setObjectName(QStringLiteral("uuidSample"));

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Preview"), m_sampleView);
    placeGrid(this, grid);
}

} // namespace ulvo
