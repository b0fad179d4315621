/*
 * Edits the two bounds of a random number generator in text fields and reports the changed
 * generator through generatorDidChange. The constructor fills the fields from the generator it is
 * given; after that, typing, the end of an edit and commitEdits all meet in boundDidChange. That
 * method turns the text into a number or a default and updates m_generator before it emits, so
 * generator() and the signal agree.
 */
#include "nodes/transform/ui/NumberGeneratorController.h"

#include "panels/NumberFormatters.h"
#include "panels/OptionGrid.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace ulvo {

namespace {

constexpr int fieldWidth = 200;
constexpr qint64 defaultMin = 0;
constexpr qint64 defaultMax = 10;

// An optional sign and decimal digits within the 64-bit range, nothing else.
std::optional<qint64> readBound(const QString &text)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    // toLongLong ignores spaces around a number, so the shape of the text is checked first.
    if (!wholeNumber.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits can still overflow: 9223372036854775808 passes the pattern but is one above the
    // largest qint64, so ok is false and the result is empty.
    return ok ? std::optional(value) : std::nullopt;
}

QLineEdit *makeBoundField(const QString &name, qint64 value)
{
    auto *field = new QLineEdit(QString::number(value));
    field->setObjectName(name);
    field->setFixedWidth(fieldWidth);
    field->setValidator(new MinMaxIntegerFormatter(std::numeric_limits<qint64>::min(),
                                                   std::numeric_limits<qint64>::max(), field));
    return field;
}

} // namespace

NumberGeneratorController::NumberGeneratorController(NumberGenerator generator, QWidget *parent)
    : GeneratorController(parent), m_generator(generator)
{
    setObjectName(QStringLiteral("numberGeneratorController"));
    m_minNumberField = makeBoundField(QStringLiteral("minNumberField"), m_generator.min);
    m_maxNumberField = makeBoundField(QStringLiteral("maxNumberField"), m_generator.max);
    for (QLineEdit *field : {m_minNumberField.get(), m_maxNumberField.get()}) {
        connect(field, &QLineEdit::textEdited, this,
                [this, field] { boundDidChange(field, false); });
        connect(field, &QLineEdit::editingFinished, this,
                [this, field] { boundDidChange(field, true); });
    }

    auto *grid = new OptionGrid;
    grid->addRow(QStringLiteral("Min"), leadingRow(m_minNumberField));
    grid->addRow(QStringLiteral("Max"), leadingRow(m_maxNumberField));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(grid);
}

void NumberGeneratorController::boundDidChange(QLineEdit *field, bool ending)
{
    const bool isMin = field == m_minNumberField;
    const qint64 fallback = isMin ? defaultMin : defaultMax;
    // For Min, "12" gives 12 and an empty text gives 0 at once, while "-" gives no value: it waits
    // during typing and becomes 0 when the edit ends.
    std::optional<qint64> value = field->text().isEmpty() ? fallback : readBound(field->text());
    if (!value && !ending)
        return;
    qint64 &bound = isMin ? m_generator.min : m_generator.max;
    // The end of an edit often brings a number that typing has already stored; this check keeps it
    // from being announced twice.
    if (bound == value.value_or(fallback))
        return;
    bound = value.value_or(fallback);
    emit generatorDidChange(m_generator);
}

void NumberGeneratorController::commitEdits()
{
    if (m_minNumberField)
        boundDidChange(m_minNumberField, true);
    if (m_maxNumberField)
        boundDidChange(m_maxNumberField, true);
}

} // namespace ulvo
