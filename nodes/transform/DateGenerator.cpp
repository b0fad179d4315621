/*
 * Turns a moment into text, either as whole Unix seconds or through an ICU formatter. Moments are
 * held as seconds since 2001 and shifted to 1970 just before output. generate picks the current
 * time or the stored date and passes it to text, which reports failures as GeneratorError. The
 * JSON functions store the settings and read them back, rejecting incomplete records.
 */
#include "nodes/transform/DateGenerator.h"

#include "graph/PropertyJson.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <unicode/udat.h>

#include <cmath>
#include <memory>

namespace ulvo {

namespace {

using DateFormatHandle = std::unique_ptr<UDateFormat, decltype(&udat_close)>;

// Reinterprets the QString's own UTF-16 units without copying, so the pointer is valid only while
// the string lives and stays unmodified. The text's length has to be passed to ICU separately.
const UChar *utf16(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.constData());
}

// Both lookups use at(), so a missing outer or inner key throws instead of giving an empty
// identifier.
QString identifier(const OrderedJson &json, const char *name)
{
    const auto &object = json.at(name);
    return toQString(object.at("identifier").get<std::string>());
}

} // namespace

// A value outside the enum falls past the switch and gives an empty title.
QString dateTimeFormatPresetTitle(DateTimeFormatPreset preset)
{
    switch (preset) {
    case DateTimeFormatPreset::InternetStandard:
        return QStringLiteral("RFC 1123/2822");
    case DateTimeFormatPreset::ISO8601:
        return QStringLiteral("ISO8601");
    case DateTimeFormatPreset::medium:
        return QStringLiteral("Medium");
    }
    return {};
}

// The patterns use ICU syntax: quoted text is literal, Z writes an offset such as +0100, and ZZZZZ
// writes +01:00, or the letter Z at offset zero. The ISO8601 pattern equals the default of
// dateFormatPattern, so the two should change together.
QString dateTimeFormatPresetPattern(DateTimeFormatPreset preset)
{
    switch (preset) {
    case DateTimeFormatPreset::InternetStandard:
        return QStringLiteral("EEE, dd MMM yyyy HH:mm:ss Z");
    case DateTimeFormatPreset::ISO8601:
        return QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ");
    case DateTimeFormatPreset::medium:
        return QStringLiteral("yyyy/MM/dd HH:mm:ss");
    }
    return {};
}

DateGenerator DateGenerator::makeDefault()
{
    DateGenerator generator;
    // Milliseconds since 1970 become seconds since 2001: 978307260000 ms is 978307260 s, which is
    // stored as 60, one minute past the reference moment.
    generator.date = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001;
    generator.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    generator.locale = QLocale::system().name();
    return generator;
}

Document DateGenerator::generate() const
{
    const double moment =
        useNow ? double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001
               : date;
    return generatedDocument(text(moment));
}

QString DateGenerator::text(double secondsSince2001) const
{
    const double secondsSince1970 = secondsSince2001 + kSecondsFrom1970To2001;
    if (style == DateFormatStyle::TimeStamp) {
        // Rounds down, also before 1970: 1.9 gives 1 and -0.5 gives -1, where a plain cast would
        // give 0.
        const double whole = std::floor(secondsSince1970);
        // Casting a double that qint64 cannot hold is undefined, so NaN, infinities and values
        // beyond the limits are refused first. The limits sit just inside the real range of about
        // 9.22e18.
        if (!std::isfinite(whole) || whole < -9.2e18 || whole > 9.2e18)
            throw GeneratorError(QStringLiteral("The date has no Unix timestamp"));
        return QString::number(qint64(whole));
    }

    UErrorCode status = U_ZERO_ERROR;
    const QByteArray localeId = locale.toUtf8();
    // UDAT_PATTERN in both style arguments makes ICU use the given pattern. The handle closes the
    // formatter on every way out, including the throws below.
    DateFormatHandle formatter(udat_open(UDAT_PATTERN, UDAT_PATTERN, localeId.constData(),
                                         utf16(timeZone), int32_t(timeZone.size()),
                                         utf16(dateFormatPattern),
                                         int32_t(dateFormatPattern.size()), &status),
                               &udat_close);
    if (U_FAILURE(status))
        throw GeneratorError(QStringLiteral("The date pattern cannot be used: ") +
                             QString::fromLatin1(u_errorName(status)));
    // ICU counts in milliseconds since 1970, hence the factor.
    const UDate milliseconds = secondsSince1970 * 1000.0;
    // The first call has no buffer and only asks for the length, so the overflow status is the
    // expected answer here and not an error.
    const int32_t length = udat_format(formatter.get(), milliseconds, nullptr, 0, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        throw GeneratorError(QStringLiteral("The date cannot be formatted: ") +
                             QString::fromLatin1(u_errorName(status)));
    QString result(length, Qt::Uninitialized);
    // ICU functions return at once when the status passed in already holds a failure, so the
    // overflow must be cleared before the second call.
    status = U_ZERO_ERROR;
    // The buffer has exactly the measured length, with no room for ICU's terminating zero. ICU
    // then reports a not-terminated warning, which is accepted because QString keeps its own
    // terminator.
    udat_format(formatter.get(), milliseconds, reinterpret_cast<UChar *>(result.data()), length,
                nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw GeneratorError(QStringLiteral("The date cannot be formatted: ") +
                             QString::fromLatin1(u_errorName(status)));
    return result;
}

void to_json(OrderedJson &json, const DateGenerator &generator)
{
    json = OrderedJson::object();
    json["style"] = int(generator.style);
    json["useNow"] = generator.useNow;
    json["date"] = nlohmann::adl_serializer<QPointF>::coordinate<OrderedJson>(generator.date);
    json["dateFormatPattern"] = generator.dateFormatPattern.toStdString();
    json["timeZone"] = {{"identifier", generator.timeZone.toStdString()}};
    json["locale"] = {{"identifier", generator.locale.toStdString()}};
}

void from_json(const OrderedJson &json, DateGenerator &generator)
{
    const auto &style = json.at("style");
    const auto &date = json.at("date");
    // The style is range-checked before it is cast to the enum; the date may be an integer or a
    // fraction.
    if (!style.is_number_integer() || style.get<qint64>() < 0 || style.get<qint64>() > 1 ||
        !date.is_number())
        throw std::domain_error("unreadable date generator");
    // Everything is read into a local value first, so a missing key or wrong type throws and
    // leaves the caller's generator unchanged.
    DateGenerator read;
    read.style = DateFormatStyle(style.get<int>());
    read.useNow = json.at("useNow").get<bool>();
    read.date = date.get<double>();
    read.dateFormatPattern = toQString(json.at("dateFormatPattern").get<std::string>());
    read.timeZone = identifier(json, "timeZone");
    read.locale = identifier(json, "locale");
    generator = std::move(read);
}

} // namespace ulvo
