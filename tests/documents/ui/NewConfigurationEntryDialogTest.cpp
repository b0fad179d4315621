/*
 * Checks the dialog that asks for a configuration's name by typing into its field and ending with
 * Return, the OK button or Escape. The outcome is read from the nameAccepted signal and from the
 * dialog's lifetime: acceptance and Escape both delete it, while a refused name keeps it open with
 * a message.
 */
#include "documents/ui/NewConfigurationEntryDialog.h"

#include "tests/support/QStringPrinter.h"
#include "tests/support/ScreenGrab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

struct NameCase
{
    // Becomes the last part of the test's name, so it must be unique and may hold only letters,
    // digits and underscores.
    const char *name;
    QString typed;
    bool pressReturn;
    // Empty when the name is accepted.
    QString refusal;
    // The trimmed text the signal must carry; not looked at in rows with a refusal.
    QString accepted;
};

// GoogleTest finds this through the parameter's type, so it has to stay in the same namespace as
// NameCase. Without it a failure would print the struct's bytes.
void PrintTo(const NameCase &row, std::ostream *out)
{
    *out << row.name;
}

class NewConfigurationNames : public testing::TestWithParam<NameCase>
{
};

} // namespace

// The titles given are those of a project with "prod" and a configuration without a name,
// titled by its id.
TEST_P(NewConfigurationNames, RefusesBlankAndTakenNamesAndAcceptsTheTrimmedRest)
{
    const NameCase &row = GetParam();
    // A QPointer turns null when the dialog is deleted, which the test waits for; a plain pointer
    // would be left dangling.
    QPointer<NewConfigurationEntryDialog> dialog =
        new NewConfigurationEntryDialog({QStringLiteral("prod"), QStringLiteral("k3x9q2")});
    QSignalSpy accepted(dialog.data(), &NewConfigurationEntryDialog::nameAccepted);
    dialog->show();
    QTest::keyClicks(dialog->configNameEntryField(), row.typed);
    if (row.pressReturn)
        QTest::keyClick(dialog->configNameEntryField(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")),
                          Qt::LeftButton);

    if (row.refusal.isEmpty()) {
        ASSERT_EQ(accepted.size(), 1);
        EXPECT_EQ(accepted.first().first().toString(), row.accepted);
        QTRY_VERIFY(!dialog);
        return;
    }
    EXPECT_TRUE(accepted.isEmpty());
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->validationLabel()->text(), row.refusal);
    EXPECT_EQ(dialog->configNameEntryField()->text(), row.typed) << "the typed text stays";
    // Tied to the row's name: renaming that row would end the screen grab without failing the
    // test.
    if (QString(row.name) == QLatin1String("TakenAfterTrimming"))
        ulvo::test::grabToScreens(dialog, QStringLiteral("documents-new-configuration-dialog"));
    // A refused dialog is still open, so the test has to delete it.
    delete dialog;
}

// "  prod " trims to the taken "prod", whereas "Prod" differs in case and passes. The id "k3x9q2"
// is refused because it stands as a title in the list given to the dialog.
INSTANTIATE_TEST_SUITE_P(
    Dialog, NewConfigurationNames,
    testing::Values(NameCase{"Blank", "   ", false, "Name can't be empty", {}},
                    NameCase{"TakenAfterTrimming", "  prod ", true, "Name already exists", {}},
                    NameCase{
                        "AnUnnamedConfigurationsId", "k3x9q2", false, "Name already exists", {}},
                    NameCase{"OtherLetterCase", "Prod", true, {}, "Prod"},
                    NameCase{"Trimmed", " stage\t", false, {}, "stage"}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST(NewConfigurationEntryDialog, EscapeClosesWithoutAName)
{
    QPointer<NewConfigurationEntryDialog> dialog = new NewConfigurationEntryDialog({});
    QSignalSpy accepted(dialog.data(), &NewConfigurationEntryDialog::nameAccepted);
    dialog->show();
    // "dev" would be a valid name, so the missing signal is owed to Escape alone.
    QTest::keyClicks(dialog->configNameEntryField(), QStringLiteral("dev"));
    QTest::keyClick(dialog->configNameEntryField(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog);
    EXPECT_TRUE(accepted.isEmpty());
}
