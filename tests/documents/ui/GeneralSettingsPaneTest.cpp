#include "base/AppSupport.h"
#include "documents/ui/UlvoGeneralSettingsController.h"
#include "tests/documents/ui/SettingsPaneTestSupport.h"

#include <QLabel>

namespace ulvo::test {
namespace {

using namespace globaloptions;

class GeneralSettingsPaneTest : public SettingsPaneTest
{
protected:
    OptionHolderButton *box(QWidget *pane, const QString &key)
    {
        return pane->findChild<OptionHolderButton *>(key);
    }
};

TEST_F(GeneralSettingsPaneTest, EveryControlWritesItsKeyAnnouncesItAndSurvivesAReload)
{
    auto pane = makePane<UlvoGeneralSettingsController>();
    grabToScreens(pane.get(), QStringLiteral("preferences-general-pane"));
    // From the defaults: snap off, grid on, helper bottom right, Ctrl+A on, detached off.
    struct Row
    {
        const char *name;
        QString key;
        std::function<void()> act;
        QString stored;
    };
    const QList<Row> rows = {
        {"snap to grid", kSnapToGrid, [&] { click(box(pane.get(), kSnapToGrid)); }, "1"},
        {"draw grid", kDrawsGrid, [&] { click(box(pane.get(), kDrawsGrid)); }, "0"},
        {"port helper", kHelperPosition, [&] { pick(pane->portHelperPopUp(), 2); }, "2"},
        {"font size", kFontSize, [&] { pick(pane->fontSizePopUp(), 3); }, "Largest"},
        {"select all block", kGlobalCopySelectAllActiveBlock,
         [&] { click(box(pane.get(), kGlobalCopySelectAllActiveBlock)); }, "0"},
        {"detached windows", kOpenDeferredWindowsInSeparateWindow,
         [&] { click(box(pane.get(), kOpenDeferredWindowsInSeparateWindow)); }, "1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        announced.clear();
        row.act();
        EXPECT_EQ(memoryValue(row.key), row.stored);
        EXPECT_EQ(fileValue(row.key), row.stored);
        ASSERT_FALSE(announced.isEmpty());
        EXPECT_EQ(announcedKeys().constLast(), row.key);
    }
    EXPECT_EQ(themeChanged.count(), 0);

    // A reload shows every choice made.
    auto reloaded = makePane<UlvoGeneralSettingsController>();
    for (const Row &row : rows)
        EXPECT_EQ(load().options()->stringValue(row.key), row.stored) << row.name;
    EXPECT_TRUE(box(reloaded.get(), kSnapToGrid)->isChecked());
    EXPECT_FALSE(box(reloaded.get(), kDrawsGrid)->isChecked());
    EXPECT_EQ(reloaded->portHelperPopUp()->currentText(), QStringLiteral("Bottom left"));
    EXPECT_EQ(reloaded->fontSizePopUp()->currentText(), QStringLiteral("Largest"));
    EXPECT_FALSE(box(reloaded.get(), kGlobalCopySelectAllActiveBlock)->isChecked());
    EXPECT_EQ(box(reloaded.get(), kGlobalCopySelectAllActiveBlock)->text(),
              QStringLiteral("Ctrl+A selects current block"));
    EXPECT_TRUE(box(reloaded.get(), kOpenDeferredWindowsInSeparateWindow)->isChecked());
}

TEST_F(GeneralSettingsPaneTest, AThemeChoiceIsAnnouncedAsAnAppearanceChange)
{
    auto pane = makePane<UlvoGeneralSettingsController>();
    QComboBox *theme = pane->themePopUp();
    // The themes colour the code editors only, and the row says so.
    QStringList titles;
    for (const QLabel *label : pane->findChildren<QLabel *>())
        titles << label->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Editor theme:")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Theme:")));
    ASSERT_EQ(theme->itemText(0), QStringLiteral("Auto (based on OS appearance)"));
    ASSERT_EQ(theme->itemText(2), QStringLiteral("Default light theme"));

    pick(theme, 2);
    EXPECT_EQ(fileValue(kEditorTheme), QStringLiteral("Default light theme"));
    EXPECT_EQ(themeChanged.count(), 1);
    EXPECT_FALSE(announcedKeys().contains(kEditorTheme));

    pick(theme, 0);
    EXPECT_EQ(fileValue(kEditorTheme), QStringLiteral("Auto (based on OS appearance)"));
    EXPECT_EQ(themeChanged.count(), 2);
    EXPECT_EQ(makePane<UlvoGeneralSettingsController>()->themePopUp()->currentIndex(), 0);
}

TEST_F(GeneralSettingsPaneTest, StoredValuesReadAsReadersReadThemWithoutRewritingTheFile)
{
    struct Row
    {
        const char *name;
        QList<std::pair<QString, QString>> stored;
        QString helper;
        QString fontSize;
        QString theme;
    };
    const Row rows[] = {
        {"helper beyond the corners",
         {{kHelperPosition, "7"}},
         "Bottom right",
         "Medium",
         "Auto (based on OS appearance)"},
        {"negative helper",
         {{kHelperPosition, "-1"}},
         "Bottom right",
         "Medium",
         "Auto (based on OS appearance)"},
        {"no helper", {}, "Top left", "Medium", "Auto (based on OS appearance)"},
        {"helper not a number",
         {{kHelperPosition, "left"}},
         "Top left",
         "Medium",
         "Auto (based on OS appearance)"},
        {"lower-case font size",
         {{kFontSize, "large"}},
         "Top left",
         "Medium",
         "Auto (based on OS appearance)"},
        {"known font size and theme",
         {{kFontSize, "Small"}, {kEditorTheme, "Corporate Dark"}, {kHelperPosition, "1"}},
         "Top right",
         "Small",
         "Corporate Dark"},
        {"unknown theme",
         {{kEditorTheme, "Solarized"}},
         "Top left",
         "Medium",
         "Auto (based on OS appearance)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeSettings(row.stored);
        const QByteArray before = fileBytes();
        auto pane = makePane<UlvoGeneralSettingsController>();
        EXPECT_EQ(pane->portHelperPopUp()->currentText(), row.helper);
        EXPECT_EQ(pane->fontSizePopUp()->currentText(), row.fontSize);
        EXPECT_EQ(pane->themePopUp()->currentText(), row.theme);
        pane.reset();
        EXPECT_EQ(fileBytes(), before);
    }
}

TEST_F(GeneralSettingsPaneTest, AFailedSaveIsShownAndTheValueStaysInEffect)
{
    auto pane = makePane<UlvoGeneralSettingsController>();
    auto *problem = pane->findChild<QLabel *>(QStringLiteral("saveProblem"));
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isVisible());

    makeFolderReadOnly();
    click(box(pane.get(), kSnapToGrid));
    EXPECT_EQ(memoryValue(kSnapToGrid), QStringLiteral("1"));
    EXPECT_EQ(fileValue(kSnapToGrid), std::nullopt);
    EXPECT_EQ(announcedKeys(), QStringList{kSnapToGrid});
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("Could not save settings to ") + path))
        << problem->text().toStdString();
    EXPECT_TRUE(problem->text().contains(QStringLiteral("read-only for you")))
        << problem->text().toStdString();
    grabToScreens(pane.get(), QStringLiteral("preferences-general-save-failed"));

    // The next save that works writes every value kept meanwhile and clears the note.
    makeFolderWritable();
    click(box(pane.get(), kDrawsGrid));
    EXPECT_FALSE(problem->isVisible());
    EXPECT_EQ(fileValue(kSnapToGrid), QStringLiteral("1"));
    EXPECT_EQ(fileValue(kDrawsGrid), QStringLiteral("0"));
}

// A data folder that cannot be written keeps no settings this session, as the user was told at
// start: a change is in effect at once, and nothing tries to write it, which would fail and be
// told again at every change.
TEST_F(GeneralSettingsPaneTest, NothingIsWrittenOrToldWhileTheDataFolderKeepsNothing)
{
    auto pane = makePane<UlvoGeneralSettingsController>();
    auto *problem = pane->findChild<QLabel *>(QStringLiteral("saveProblem"));
    ASSERT_TRUE(problem);
    makeFolderReadOnly();
    struct KeepingNothing
    {
        KeepingNothing() { AppSupport::setKeepsData(false); }
        ~KeepingNothing() { AppSupport::setKeepsData(true); }
    } keepingNothing;

    click(box(pane.get(), kSnapToGrid));
    click(box(pane.get(), kDrawsGrid));
    EXPECT_EQ(memoryValue(kSnapToGrid), QStringLiteral("1"));
    EXPECT_EQ(memoryValue(kDrawsGrid), QStringLiteral("0"));
    EXPECT_EQ(announcedKeys(), (QStringList{kSnapToGrid, kDrawsGrid}));
    EXPECT_FALSE(problem->isVisible()) << problem->text().toStdString();
    pane.reset();
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace ulvo::test
