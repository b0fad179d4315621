/*
 * Checks how settings are defaulted, loaded, read and written. Texts held by an OptionHolder are
 * stored as Base64 inside a JSON file, and the tests compare stores as plain text maps. The file
 * tests each work in a temporary folder: they write raw bytes, load them, then inspect the values,
 * the log lines and the bytes left on disk. The reader tests skip the file and put texts straight
 * into a holder. The last settings test goes through the process-wide instance, so it points the
 * data folder elsewhere before asking for it.
 */
#include "records/GlobalSettings.h"
#include "base/Bundle.h"
#include "graph/Notifications.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ulvo;

namespace {

// The defaults test checks that these are all present and that the store holds 14 values, which
// together mean exactly this set. A new default needs both a line here and a higher count in the
// tests that expect 14.
const QStringList kDefaultKeys = {
    "global.options.snapToGrid",
    "global.options.drawsGrid",
    "global.options.fontSize",
    "global.options.usesSpaces",
    "global.options.indentSize",
    "global.options.indentWrappedLines",
    "global.options.helperPosition",
    "global.options.network.preferredHttpVersion",
    "global.options.network.timeout",
    "global.options.output.copylinenumbers",
    "global.options.output.globalCopySelectAllActiveBlock",
    "global.options.output.autoSaveKeyToKeychain",
    "global.options.editorEnableAdditionalFormats",
    "global.options.editorHighlightMatchingBraces",
};

// Decodes each stored value as UTF-8 into a sorted map, so two stores compare equal whatever order
// they keep their keys in.
QMap<QString, QString> texts(const OptionHolder &options)
{
    QMap<QString, QString> result;
    // Held in a local so that both iterators below come from one container, even if holder()
    // returns a fresh copy on each call.
    const auto values = options.holder();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        result.insert(it.key(), QString::fromUtf8(it.value()));
    return result;
}

// A settings file with the given store, in the stored form: values as Base64.
QByteArray settingsFile(const QMap<QString, QString> &values)
{
    // Starts as an explicit object so that an empty map is written as {} and not as null.
    OrderedJson holder = OrderedJson::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        holder[it.key().toStdString()] = it.value().toUtf8().toBase64().toStdString();
    // nlohmann turns a braced list into an object when every element is a pair that starts with a
    // string, as here.
    OrderedJson options = {
        {"holder", holder}, {"flags", OrderedJson::object()}, {"storeEncrypted", true}};
    return compactJson(OrderedJson{{"options", options}});
}

// The settings' log lines while it lives, by their type.
class SettingsLog
{
public:
    // Qt's message handler is process-wide, so the earlier one is kept and put back by the
    // destructor. Clearing the list means each instance starts counting from zero; create it
    // before the call whose lines are to be caught.
    SettingsLog() : m_previous(qInstallMessageHandler(&SettingsLog::catchLine)) { lines().clear(); }
    ~SettingsLog() { qInstallMessageHandler(m_previous); }
    static QList<std::pair<QtMsgType, QString>> &lines()
    {
        // Static because the handler is a plain function pointer and has no object to reach; all
        // instances therefore share this list.
        static QList<std::pair<QtMsgType, QString>> caught;
        return caught;
    }

private:
    static void catchLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Lines of other categories are swallowed while the log lives: they are neither kept nor
        // passed to the earlier handler.
        if (QLatin1String(context.category) == QLatin1String("ulvo.settings"))
            lines().append({type, text});
    }
    QtMessageHandler m_previous;
};

class GlobalSettingsFileTest : public ::testing::Test
{
protected:
    // QTemporaryDir reports failure through isValid() and does not throw. A fatal failure here
    // keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("settings.json")); }
    // Replaces the whole file, and the bytes are flushed when the QFile goes out of scope. A
    // failed ASSERT leaves this helper but not the calling test.
    void writeRaw(const QByteArray &bytes)
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives empty bytes when the file cannot be opened, so a missing file looks the same as an
    // empty one.
    QByteArray readRaw() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST(GlobalSettingsTest, DefaultsAreTheFourteenValues)
{
    const auto defaults = makeDefaultGlobalOptions();
    const QMap<QString, QString> values = texts(*defaults);
    EXPECT_EQ(values.size(), 14);
    for (const QString &key : kDefaultKeys)
        EXPECT_TRUE(values.contains(key)) << key.toStdString();
    EXPECT_EQ(values.value("global.options.fontSize"), "Medium");
    EXPECT_EQ(values.value("global.options.network.timeout"), "60");
    EXPECT_EQ(values.value("global.options.helperPosition"), "3");
    EXPECT_TRUE(defaults->storeEncrypted());
    EXPECT_TRUE(defaults->flags().isEmpty());
    // Keys without a default read as their readers' fallbacks.
    EXPECT_FALSE(defaults->boolValue(globaloptions::kProxyEnabled));
    EXPECT_EQ(defaults->intValue(globaloptions::kDefaultURLScheme), 0);
    // Tests that there is no value at all, which is different from an empty text.
    EXPECT_FALSE(defaults->stringValue(globaloptions::kEditorTheme));
}

TEST_F(GlobalSettingsFileTest, WithoutAFileTheDefaultsAreUsedAndTheFirstWriteCreatesIt)
{
    const SettingsLog log;
    const GlobalSettings settings = GlobalSettings::load(path());
    EXPECT_EQ(texts(*settings.options()), texts(*makeDefaultGlobalOptions()));
    EXPECT_FALSE(QFile::exists(path())) << "loading never writes";
    EXPECT_TRUE(SettingsLog::lines().isEmpty()) << "no file yet is no problem";

    settings.options()->setString(QStringLiteral("Large"), globaloptions::kFontSize);
    ASSERT_TRUE(settings.write(path()).ok());
    struct stat st
    {
    };
    // The struct keyword above is needed because stat is also the name of this function.
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QByteArray written = readRaw();
    EXPECT_FALSE(written.contains('\n')) << "compact JSON";
    const auto json = parseJson(written);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->size(), 1u);
    // Base64 of "Large", the text set above.
    EXPECT_EQ((*json)["options"]["holder"]["global.options.fontSize"], "TGFyZ2U=");

    const GlobalSettings again = GlobalSettings::load(path());
    EXPECT_EQ(again.fontSize(), FontSizeOption::large);
    // Still 14: the new font size replaced the default under its key and added none.
    EXPECT_EQ(texts(*again.options()).size(), 14);
}

TEST_F(GlobalSettingsFileTest, LoadingKeepsTheStoredValuesAndAddsOnlyBraceMatching)
{
    struct Row
    {
        const char *name;
        QMap<QString, QString> stored;
        QMap<QString, QString> loaded;
    };
    // A store that exists is not topped up from the defaults, apart from brace matching, and a
    // stored "0" for that one is respected.
    const Row rows[] = {
        {"empty store gets brace matching only",
         {},
         {{"global.options.editorHighlightMatchingBraces", "1"}}},
        {"missing time-out stays missing",
         {{"global.options.drawsGrid", "0"}},
         {{"global.options.drawsGrid", "0"},
          {"global.options.editorHighlightMatchingBraces", "1"}}},
        {"brace matching off stays off",
         {{"global.options.editorHighlightMatchingBraces", "0"}},
         {{"global.options.editorHighlightMatchingBraces", "0"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeRaw(settingsFile(row.stored));
        const GlobalSettings settings = GlobalSettings::load(path());
        EXPECT_EQ(texts(*settings.options()), row.loaded);
        // None of these rows holds a time-out, so the expected reading is 0 each time, not the 60
        // a default store carries.
        EXPECT_EQ(settings.options()->intValue(globaloptions::kNetworkTimeout),
                  row.loaded.contains("global.options.network.timeout") ? 60 : 0);
    }
}

TEST_F(GlobalSettingsFileTest, AnUnreadableFileGivesTheDefaultsAndIsReplacedByTheNextWrite)
{
    // Each row fails at a different point: the syntax, the type of "options", the Base64 text, a
    // missing "options", the root type, and the depth. The last is balanced JSON, but 50,000
    // levels is far past the parser's maximum.
    const QByteArray rows[] = {
        "not json",
        "{\"options\":42}",
        "{\"options\":{\"holder\":{\"k\":\"%%%\"},\"flags\":{},\"storeEncrypted\":true}}",
        "{\"other\":{}}",
        "[]",
        "{\"other\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + ",\"options\":{}}",
    };
    for (const QByteArray &bad : rows) {
        // first() must not be asked for more bytes than there are, hence the minimum: "[]" gives 2
        // bytes, while the row of 100,000 brackets is cut to 80.
        SCOPED_TRACE(bad.first(std::min<qsizetype>(bad.size(), 80)).toStdString());
        writeRaw(bad);
        // A new log in each round empties the shared list, so the count of one below belongs to
        // this row alone.
        const SettingsLog log;
        const GlobalSettings settings = GlobalSettings::load(path());
        EXPECT_EQ(texts(*settings.options()), texts(*makeDefaultGlobalOptions()));
        ASSERT_EQ(SettingsLog::lines().size(), 1);
        EXPECT_EQ(SettingsLog::lines().first().first, QtWarningMsg) << "a damaged file is";
        EXPECT_EQ(
            SettingsLog::lines().first().second,
            QStringLiteral("Could not load settings from %1, will create new one").arg(path()));
        EXPECT_EQ(readRaw(), bad) << "loading leaves the bad file alone";
        ASSERT_TRUE(settings.write(path()).ok());
        EXPECT_TRUE(GlobalSettings::fromJson(*parseJson(readRaw())).ok());
    }
}

TEST_F(GlobalSettingsFileTest, AFailedWriteKeepsTheValueInMemoryAndTheOldFile)
{
    writeRaw(settingsFile({{"global.options.fontSize", "Small"}}));
    const GlobalSettings settings = GlobalSettings::load(path());
    settings.options()->setString(QStringLiteral("Largest"), globaloptions::kFontSize);
    // A regular file where the folder should be: no write can succeed there, even as root.
    const QString impossible = path() + QStringLiteral("/settings.json");
    // The path runs through settings.json as if it were a folder, so it cannot be opened whatever
    // the permissions are.
    const auto written = settings.write(impossible);
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().contains(impossible));
    EXPECT_EQ(settings.fontSize(), FontSizeOption::largest);
    // Reads the original path again: the value changed in memory must not have reached it.
    EXPECT_EQ(GlobalSettings::load(path()).fontSize(), FontSizeOption::small);
}

// The size is what editors repeat on every Tab: a value from a hand-edited file outside the
// Editor pane's 0 to 10 reads as the default, so no editor builds a string of a billion spaces.
TEST(GlobalSettingsTest, IndentationReadsTheSizeStrictlyAndWithinThePanesBounds)
{
    struct Row
    {
        std::optional<QString> size;
        std::optional<QString> usesSpaces;
        Indentation expected;
    };
    // The whole text must be a number, so " 8" and "8\n" give 4, though "+3" is accepted. 0 and 10
    // are inside the range and 11 is not. The range must be checked before narrowing to 32 bits:
    // 99999999999 would shrink to 1215752191, and -9223372036854775808 to 0, which would pass as a
    // valid size. For spaces, "01" counts as on and "true" as off.
    const Row rows[] = {
        {std::nullopt, std::nullopt, {4, false}},
        {"", "1", {4, true}},
        {"abc", "1", {4, true}},
        {" 8", "1", {4, true}},
        {"8\n", "1", {4, true}},
        {"8", "0", {8, false}},
        {"0", "1", {0, true}},
        {"10", "1", {10, true}},
        {"+3", "01", {3, true}},
        {"-2", "true", {4, false}},
        {"11", "1", {4, true}},
        {"99999999999", "1", {4, true}},
        {"-9223372036854775808", "1", {4, true}},
        {"99999999999999999999999", "1", {4, true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size.value_or("<missing>").toStdString());
        auto options = std::make_shared<OptionHolder>();
        // A missing size leaves the key unset, which is a different case from the empty text in
        // the second row.
        if (row.size)
            options->setString(*row.size, globaloptions::kIndentSize);
        if (row.usesSpaces)
            options->setString(*row.usesSpaces, globaloptions::kUsesSpaces);
        EXPECT_EQ(GlobalSettings(options).indentation(), row.expected);
    }
    // Bytes that are not valid UTF-8 must fall back to 4 like any other unreadable size.
    auto notUtf8 = std::make_shared<OptionHolder>();
    notUtf8->setValue(QByteArray("\xff\xfe"), globaloptions::kIndentSize);
    EXPECT_EQ(GlobalSettings(notUtf8).indentation().size, 4);
}

TEST(GlobalSettingsTest, NetworkTimeoutStaysWithinTheNetworkingPanesBounds)
{
    // Two fallbacks: a missing or non-numeric text gives 0, while a number outside 0 to 99999
    // gives 60. Digits too long for 64 bits count as out of range, so they give 60 and not 0 as
    // "soon" does.
    const std::pair<std::optional<QString>, qint64> rows[] = {
        {std::nullopt, 0},   {"", 0},
        {"soon", 0},         {"0", 0},
        {"60", 60},          {"99999", 99999},
        {"100000", 60},      {"-1", 60},
        {"99999999999", 60}, {"99999999999999999999999", 60},
    };
    for (const auto &[text, expected] : rows) {
        SCOPED_TRACE(text.value_or("<missing>").toStdString());
        OptionHolder options;
        if (text)
            options.setString(*text, globaloptions::kNetworkTimeout);
        EXPECT_EQ(GlobalSettings::networkTimeout(options), expected);
    }
}

TEST(GlobalSettingsTest, FontSizeTextsAreExactAndEverythingElseIsMedium)
{
    QStringList names;
    for (FontSizeOption option : allFontSizeOptions())
        names.append(fontSizeOptionText(option));
    EXPECT_EQ(names, QStringList({"Small", "Medium", "Large", "Largest"}));
    for (FontSizeOption option : allFontSizeOptions())
        EXPECT_EQ(fontSizeOptionFromText(fontSizeOptionText(option)), option);
    // Neither a different case nor a trailing space is forgiven.
    EXPECT_FALSE(fontSizeOptionFromText(QStringLiteral("medium")));
    EXPECT_FALSE(fontSizeOptionFromText(QStringLiteral("Large ")));

    auto options = std::make_shared<OptionHolder>();
    // Shares the holder with the test, so texts set later are seen without building the settings
    // again.
    const GlobalSettings settings(options);
    EXPECT_EQ(settings.fontSize(), FontSizeOption::medium);
    options->setString(QStringLiteral("large"), globaloptions::kFontSize);
    EXPECT_EQ(settings.fontSize(), FontSizeOption::medium);
    // A size other than the fallback, which proves that the text is really read.
    options->setString(QStringLiteral("Small"), globaloptions::kFontSize);
    EXPECT_EQ(settings.fontSize(), FontSizeOption::small);
}

// The one test that touches the process-wide instance: it must run with its own data folder.
TEST(GlobalSettingsTest, SharedSettingsSaveTheWholeStoreAndAnnounceTheKey)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString file = GlobalSettings::fileLocation();
    // Ends the test before anything is saved if the location did not follow the variable.
    ASSERT_TRUE(file.startsWith(data.path()));

    GlobalSettings &shared = GlobalSettings::shared();
    EXPECT_EQ(&shared, &GlobalSettings::shared());
    // A copy is the same store.
    const GlobalSettings copy = shared;
    copy.options()->setBool(true, globaloptions::kSnapToGrid);
    EXPECT_TRUE(shared.options()->boolValue(globaloptions::kSnapToGrid));

    QStringList announced;
    QObject observer;
    // The observer is the connection's context and is destroyed before the list the lambda
    // captures, so no call can reach a dead list. Sender and receiver share this thread, so the
    // slot has run by the time the save returns.
    QObject::connect(&Notifications::shared(), &Notifications::globalSettingChanged, &observer,
                     [&](const QString &key) { announced.append(key); });
    saveGlobalSettings(globaloptions::kSnapToGrid);
    EXPECT_EQ(announced, QStringList{globaloptions::kSnapToGrid});
    const GlobalSettings reread = GlobalSettings::load(file);
    EXPECT_TRUE(reread.options()->boolValue(globaloptions::kSnapToGrid));
    // All 14 values are in the file, so the save wrote the whole store and not just the announced
    // key.
    EXPECT_EQ(texts(*reread.options()).size(), 14);

    shared.options()->setString(QStringLiteral("30"), globaloptions::kNetworkTimeout);
    EXPECT_TRUE(writeGlobalSettings());
    EXPECT_EQ(announced.size(), 1) << "the networking pane's write announces nothing";
    EXPECT_EQ(GlobalSettings::load(file).options()->intValue(globaloptions::kNetworkTimeout), 30);
    qputenv("XDG_DATA_HOME", saved);
}

TEST(BundleTest, VersionTextsComeFromTheBuild)
{
    EXPECT_FALSE(Bundle::shortVersionString().isEmpty());
    bool ok = false;
    // toInt() gives 0 for a text that is no number, which could match a build number of 0;
    // checking ok afterwards rules that out.
    EXPECT_EQ(Bundle::buildVersionString().toInt(&ok), Bundle::buildNumber());
    EXPECT_TRUE(ok);
}
