/*
 * Judges the text of numeric fields as it is typed. The two digit formatters look at length and
 * characters alone, so they answer Acceptable or Invalid. MinMaxIntegerFormatter parses the text
 * and lets an unfinished or out-of-range number stand as Intermediate, which fixup() settles when
 * the edit ends.
 */
#include "panels/NumberFormatters.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace ulvo {

namespace {

bool onlyOf(const QString &text, bool allowPoint)
{
    // Compares with the ASCII digits, as QChar::isDigit() would also take those of other scripts.
    // An empty text passes.
    for (const QChar c : text) {
        if (!(c >= u'0' && c <= u'9') && !(allowPoint && c == u'.'))
            return false;
    }
    return true;
}

// An optional sign and at least one digit; a number beyond the 64-bit range reads as that end
// of the range, which is past any bound a field uses.
std::optional<qint64> parseInteger(const QString &text)
{
    const bool signed_ = text.startsWith(u'+') || text.startsWith(u'-');
    const QString digits = signed_ ? text.mid(1) : text;
    if (digits.isEmpty() || !onlyOf(digits, false))
        return std::nullopt;
    bool ok = false;
    // The text is known to be a sign and digits, so this fails only on overflow:
    // 9223372036854775808 then reads as the largest qint64.
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    return text.startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                 : std::numeric_limits<qint64>::max();
}

} // namespace

QValidator::State DecimalFormatter::validate(QString &input, int &) const
{
    return input.size() <= maxChar && onlyOf(input, false) ? Acceptable : Invalid;
}

QValidator::State DecimalTextFieldFormatter::validate(QString &input, int &) const
{
    return input.size() <= maxChar && onlyOf(input, true) ? Acceptable : Invalid;
}

// min must not exceed max, since std::clamp() in fixup() requires ordered bounds.
MinMaxIntegerFormatter::MinMaxIntegerFormatter(qint64 min, qint64 max, QObject *parent)
    : QValidator(parent), m_min(min), m_max(max)
{}

QValidator::State MinMaxIntegerFormatter::validate(QString &input, int &) const
{
    if (input.isEmpty())
        return Acceptable;
    if (input == QLatin1String("-") || input == QLatin1String("+"))
        return Intermediate;
    const std::optional<qint64> value = parseInteger(input);
    if (!value)
        return Invalid;
    // With bounds 5 to 100, 150 stays Intermediate until fixup() makes it 100.
    return *value >= m_min && *value <= m_max ? Acceptable : Intermediate;
}

void MinMaxIntegerFormatter::fixup(QString &input) const
{
    if (input == QLatin1String("-") || input == QLatin1String("+")) {
        input.clear();
        return;
    }
    if (const std::optional<qint64> value = parseInteger(input))
        input = QString::number(std::clamp(*value, m_min, m_max));
}

} // namespace ulvo
