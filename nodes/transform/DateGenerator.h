#pragma once

#include "base/JsonText.h"
#include "nodes/transform/Generator.h"

namespace ulvo {

enum class DateFormatStyle { Formatted = 0, TimeStamp = 1 };

// Ready-made patterns the panel offers; not stored.
enum class DateTimeFormatPreset { InternetStandard = 0, ISO8601 = 1, medium = 2 };
QString dateTimeFormatPresetTitle(DateTimeFormatPreset preset);
QString dateTimeFormatPresetPattern(DateTimeFormatPreset preset);

// Seconds between 1970-01-01 and 2001-01-01, the reference moment of stored
// dates.
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

// A moment (now, or the stored `date`) as text: formatted with a Unicode date
// pattern in a time zone and locale (ICU), or as whole seconds since 1970.
struct DateGenerator
{
    static constexpr GeneratorType type = GeneratorType::Date;

    DateFormatStyle style = DateFormatStyle::Formatted;
    bool useNow = true;
    // Seconds since 2001-01-01T00:00:00Z.
    double date = 0;
    QString dateFormatPattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ");
    // IANA time-zone and ICU locale identifiers ("Europe/Berlin", "en_US").
    QString timeZone;
    QString locale;

    // Now, in the system's time zone and locale.
    static DateGenerator makeDefault();

    Document generate() const;
    // The text of the moment `secondsSince2001`; throws GeneratorError when ICU
    // refuses the pattern, time zone or locale, or the moment has no whole-second
    // count.
    QString text(double secondsSince2001) const;
};

// {"style", "useNow", "date", "dateFormatPattern", "timeZone": {"identifier"},
// "locale": {"identifier"}}; all required.
void to_json(OrderedJson &json, const DateGenerator &generator);
void from_json(const OrderedJson &json, DateGenerator &generator);

} // namespace ulvo
