#pragma once

#include "base/CodingResult.h"
#include "base/JsonText.h"
#include "base/Result.h"
#include "records/OptionHolder.h"

#include <QLatin1String>
#include <QLoggingCategory>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace ulvo {

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

// The keys of the application settings, exactly as the settings file stores them (including the
// spellings "oppenDeferredWindowsInSeparateWindow" and "copylinenumbers").
namespace globaloptions {
inline constexpr QLatin1String kSnapToGrid("global.options.snapToGrid");
inline constexpr QLatin1String kDrawsGrid("global.options.drawsGrid");
inline constexpr QLatin1String kFontSize("global.options.fontSize");
inline constexpr QLatin1String kUsesSpaces("global.options.usesSpaces");
inline constexpr QLatin1String kIndentSize("global.options.indentSize");
inline constexpr QLatin1String kIndentWrappedLines("global.options.indentWrappedLines");
inline constexpr QLatin1String kHelperPosition("global.options.helperPosition");
inline constexpr QLatin1String kPreferredHttpVersion("global.options.network.preferredHttpVersion");
inline constexpr QLatin1String kNetworkTimeout("global.options.network.timeout");
inline constexpr QLatin1String kCopyLineNumbers("global.options.output.copylinenumbers");
inline constexpr QLatin1String
    kGlobalCopySelectAllActiveBlock("global.options.output.globalCopySelectAllActiveBlock");
inline constexpr QLatin1String
    kAutoSaveKeyToKeychain("global.options.output.autoSaveKeyToKeychain");
inline constexpr QLatin1String
    kEditorEnableAdditionalFormats("global.options.editorEnableAdditionalFormats");
inline constexpr QLatin1String
    kEditorHighlightMatchingBraces("global.options.editorHighlightMatchingBraces");
inline constexpr QLatin1String kEditorTheme("global.options.editorTheme");
inline constexpr QLatin1String
    kEditorAlwaysOpenMaximized("global.options.editorAlwaysOpenMaximized");
inline constexpr QLatin1String
    kOpenDeferredWindowsInSeparateWindow("global.options.oppenDeferredWindowsInSeparateWindow");
inline constexpr QLatin1String kDefaultURLScheme("global.options.network.defaultURLScheme");
inline constexpr QLatin1String kProxyEnabled("global.options.network.proxyEnabled");
inline constexpr QLatin1String kHttpProxy("global.options.network.httpProxy");
inline constexpr QLatin1String kHttpsProxy("global.options.network.httpsProxy");
inline constexpr QLatin1String kNoProxy("global.options.network.noProxy");
inline constexpr QLatin1String kUpdateFeedUrl("global.options.updateFeedUrl");
} // namespace globaloptions

// The text size of editors, the output viewer, documentation pages and node panels, stored under
// "global.options.fontSize" as its text.
enum class FontSizeOption { small, medium, large, largest };

// The four sizes in order.
const std::array<FontSizeOption, 4> &allFontSizeOptions();
// "Small", "Medium", "Large", "Largest".
QString fontSizeOptionText(FontSizeOption option);
// Exactly one of the four texts (case matters); nothing for any other text.
std::optional<FontSizeOption> fontSizeOptionFromText(const QString &text);

// The indentation editors and pretty-printed renderings use.
struct Indentation
{
    // Spaces per level, from 0 to 10.
    qint64 size = 4;
    bool usesSpaces = true;

    bool operator==(const Indentation &) const = default;
};

// The application's own settings: one options store of "global.options.*" texts, saved as
// settings.json in the application data folder.
//
// GlobalSettings::shared() is loaded from the file on first use and lives as long as the process.
// Every copy of a GlobalSettings refers to the same store, so panes edit it in place and readers
// (editors, canvas, transfers on the runner's thread) read the current value whenever they need
// it; OptionHolder guards each single read and write. A change reaches the file only when a pane
// calls saveGlobalSettings() (or writeGlobalSettings()), which writes the whole store.
//
// Readers interpret missing or malformed values with their own fallback (OptionHolder::boolValue
// false, intValue 0, fontSize() medium, indentation() 4); values are never repaired in the file.
// The file is outside input: the accessors below keep every number within the bounds the panes
// enter it in, and read one outside them as the setting's default, so a hand-edited file cannot
// make a reader allocate or wait without end. Read numeric settings through them.
class GlobalSettings
{
public:
    explicit GlobalSettings(std::shared_ptr<OptionHolder> options);

    static GlobalSettings &shared();

    // Never null.
    const std::shared_ptr<OptionHolder> &options() const { return m_options; }

    // "global.options.indentSize" as a decimal integer from 0 to 10, the Editor pane's bounds (4
    // when missing, not UTF-8, empty, not a number or out of bounds) and
    // "global.options.usesSpaces" as a Boolean.
    Indentation indentation() const;
    // "global.options.network.timeout" of a settings store in seconds, from 0 to 99999 (the
    // Networking pane's five digits): 0 when missing or not a number, as OptionHolder::intValue
    // reads it; 60, the default, when out of bounds. Static, as transfers read the settings
    // through their store.
    static qint64 networkTimeout(const OptionHolder &settings);
    // "global.options.fontSize"; medium when missing or not one of the four texts.
    FontSizeOption fontSize() const;

    // {"options": <store>}.
    CodingResult<OrderedJson> toJson() const;
    // The store under "options" replaces the defaults entirely; the only key ever added is
    // "global.options.editorHighlightMatchingBraces" ("1") when the store lacks it.
    static CodingResult<GlobalSettings> fromJson(const OrderedJson &json);

    // "settings.json" in the application data folder.
    static QString fileLocation();
    // The settings in the file, or the defaults when it cannot be read or decoded (logged).
    // Never writes.
    static GlobalSettings load(const QString &path);
    // Writes the whole store to the file: compact JSON, atomically, readable by the user only.
    // A failure is logged and returned; the values in memory stay as they are.
    Result<void, QString> write(const QString &path) const;

private:
    std::shared_ptr<OptionHolder> m_options;
};

// The settings in the settings file, or the defaults.
GlobalSettings loadGlobalSettings();
// A new store with the fourteen default values, store-encrypted on and no flags.
std::shared_ptr<OptionHolder> makeDefaultGlobalOptions();
// Writes GlobalSettings::shared() to the settings file without announcing anything (the
// networking settings, which transfers read afresh for each request). Says whether it worked;
// writes nothing while the data folder keeps nothing (AppSupport::keepsData).
bool writeGlobalSettings();
// Writes GlobalSettings::shared() and then, whether or not the write worked, announces
// `changedKey` with Notifications::globalSettingChanged (relayed from SettingsAnnouncer). Main
// thread.
void saveGlobalSettings(const QString &changedKey);

} // namespace ulvo
