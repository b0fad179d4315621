#include "records/GlobalSettings.h"

#include "base/AppSupport.h"
#include "base/AtomicFile.h"
#include "records/SettingsAnnouncer.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace ulvo {

Q_LOGGING_CATEGORY(lcSettings, "ulvo.settings")

namespace {

// The bounds the preference panes enter values within: a value outside them came from elsewhere
// (a hand-edited or damaged file) and is read as the setting's default, so that no reader sizes
// anything by it.
constexpr qint64 kIndentSizeMax = 10;
constexpr qint64 kDefaultIndentSize = 4;
// The Networking pane's field takes five digits.
constexpr qint64 kNetworkTimeoutMax = 99999;
constexpr qint64 kDefaultNetworkTimeout = 60;

enum class Reading { notANumber, outOfBounds, inBounds };

// An optional sign and decimal digits making up the whole text, within [minimum, maximum]. A
// number too long for 64 bits is out of bounds, not "not a number".
std::pair<Reading, qint64> boundedDecimal(const QString &text, qint64 minimum, qint64 maximum)
{
    qsizetype start = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')))
        start = 1;
    if (start == text.size())
        return {Reading::notANumber, 0};
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return {Reading::notANumber, 0};
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < minimum || value > maximum)
        return {Reading::outOfBounds, 0};
    return {Reading::inBounds, value};
}

} // namespace

const std::array<FontSizeOption, 4> &allFontSizeOptions()
{
    static constexpr std::array<FontSizeOption, 4> options{
        FontSizeOption::small, FontSizeOption::medium, FontSizeOption::large,
        FontSizeOption::largest};
    return options;
}

QString fontSizeOptionText(FontSizeOption option)
{
    switch (option) {
    case FontSizeOption::small:
        return QStringLiteral("Small");
    case FontSizeOption::medium:
        return QStringLiteral("Medium");
    case FontSizeOption::large:
        return QStringLiteral("Large");
    case FontSizeOption::largest:
        return QStringLiteral("Largest");
    }
    return QStringLiteral("Medium");
}

std::optional<FontSizeOption> fontSizeOptionFromText(const QString &text)
{
    for (FontSizeOption option : allFontSizeOptions()) {
        if (fontSizeOptionText(option) == text)
            return option;
    }
    return std::nullopt;
}

GlobalSettings::GlobalSettings(std::shared_ptr<OptionHolder> options)
    : m_options(options ? std::move(options) : makeDefaultGlobalOptions())
{}

GlobalSettings &GlobalSettings::shared()
{
    // Made once, even when several threads ask first at the same time, and never destroyed: a
    // run may still read a setting while the process winds down.
    static GlobalSettings *const settings = new GlobalSettings(loadGlobalSettings());
    return *settings;
}

Indentation GlobalSettings::indentation() const
{
    Indentation indentation;
    if (const auto text = m_options->stringValue(globaloptions::kIndentSize)) {
        const auto [reading, size] = boundedDecimal(*text, 0, kIndentSizeMax);
        indentation.size = reading == Reading::inBounds ? size : kDefaultIndentSize;
    }
    indentation.usesSpaces = m_options->boolValue(globaloptions::kUsesSpaces);
    return indentation;
}

qint64 GlobalSettings::networkTimeout(const OptionHolder &settings)
{
    const auto text = settings.stringValue(globaloptions::kNetworkTimeout);
    if (!text)
        return 0;
    const auto [reading, seconds] = boundedDecimal(*text, 0, kNetworkTimeoutMax);
    switch (reading) {
    case Reading::notANumber:
        return 0;
    case Reading::outOfBounds:
        return kDefaultNetworkTimeout;
    case Reading::inBounds:
        break;
    }
    return seconds;
}

FontSizeOption GlobalSettings::fontSize() const
{
    const auto text = m_options->stringValue(globaloptions::kFontSize);
    if (!text)
        return FontSizeOption::medium;
    return fontSizeOptionFromText(*text).value_or(FontSizeOption::medium);
}

CodingResult<OrderedJson> GlobalSettings::toJson() const
{
    auto options = m_options->toJson();
    if (!options) {
        CodingError error = options.error();
        error.codingPath.prepend(QStringLiteral("options"));
        return error;
    }
    OrderedJson json = OrderedJson::object();
    json["options"] = std::move(options).value();
    return json;
}

CodingResult<GlobalSettings> GlobalSettings::fromJson(const OrderedJson &json)
{
    auto member = JsonMember::require(json, "options", {});
    if (!member)
        return member.error();
    auto options = OptionHolder::fromJson(**member, {QStringLiteral("options")});
    if (!options)
        return options.error();
    std::shared_ptr<OptionHolder> store = std::move(options).value();
    // Files written before brace matching existed lack its key; it was on for everybody then.
    if (!store->value(globaloptions::kEditorHighlightMatchingBraces))
        store->setString(QStringLiteral("1"), globaloptions::kEditorHighlightMatchingBraces);
    return GlobalSettings(std::move(store));
}

QString GlobalSettings::fileLocation()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("settings.json"));
}

GlobalSettings GlobalSettings::load(const QString &path)
{
    const auto fallback = [&path] {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Could not load settings from %1, will create new one").arg(path);
        return GlobalSettings(makeDefaultGlobalOptions());
    };
    QFile file(path);
    // No file yet (a first start, preferences never changed) is no problem worth a word.
    if (!file.exists())
        return GlobalSettings(makeDefaultGlobalOptions());
    if (!file.open(QIODevice::ReadOnly))
        return fallback();
    const auto json = parseJson(file.readAll());
    if (!json)
        return fallback();
    auto settings = fromJson(*json);
    if (!settings)
        return fallback();
    return std::move(settings).value();
}

Result<void, QString> GlobalSettings::write(const QString &path) const
{
    const auto failed = [&path](const QString &reason) -> Result<void, QString> {
        qCWarning(lcSettings).noquote()
            << QStringLiteral("Could not save settings to %1: %2").arg(path, reason);
        return reason;
    };
    auto json = toJson();
    if (!json)
        return failed(json.error().message());
    if (auto written = writeFileAtomically(path, compactJson(*json)); !written)
        return failed(written.error());
    return {};
}

GlobalSettings loadGlobalSettings()
{
    return GlobalSettings::load(GlobalSettings::fileLocation());
}

std::shared_ptr<OptionHolder> makeDefaultGlobalOptions()
{
    auto options = std::make_shared<OptionHolder>();
    options->setStoreEncrypted(true);
    using namespace globaloptions;
    const std::pair<QLatin1String, const char *> defaults[] = {
        {kSnapToGrid, "0"},
        {kDrawsGrid, "1"},
        {kFontSize, "Medium"},
        {kUsesSpaces, "1"},
        {kIndentSize, "4"},
        {kIndentWrappedLines, "1"},
        {kHelperPosition, "3"},
        {kPreferredHttpVersion, "0"},
        {kNetworkTimeout, "60"},
        {kCopyLineNumbers, "0"},
        {kGlobalCopySelectAllActiveBlock, "1"},
        {kAutoSaveKeyToKeychain, "1"},
        {kEditorEnableAdditionalFormats, "0"},
        {kEditorHighlightMatchingBraces, "1"},
    };
    for (const auto &[key, value] : defaults)
        options->setValue(QByteArray(value), key);
    return options;
}

bool writeGlobalSettings()
{
    // Not kept this session, as the user was told at start: a write would only fail again.
    if (!AppSupport::keepsData())
        return false;
    return GlobalSettings::shared().write(GlobalSettings::fileLocation()).ok();
}

void saveGlobalSettings(const QString &changedKey)
{
    writeGlobalSettings();
    emit SettingsAnnouncer::shared().globalSettingChanged(changedKey);
}

} // namespace ulvo
