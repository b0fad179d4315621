/*
 * Drives the project settings sheet with simulated clicks and keys, then checks the widgets, the
 * project in memory and the file read back from disk. openProject saves a document and shows its
 * window through the base fixture, then openSettings brings up the sheet and sets the two pointers
 * the tests work with. Those pointers are QPointers, so a test that closes the sheet waits for the
 * null pointer and calls openSettings again before it touches the grid. Document secrets and keys
 * live in the fixture's in-memory keychain, which two tests make fail on purpose.
 */
#include "documents/ui/ProjectSettingsSplitController.h"

#include "SheetTestSupport.h"
#include "documents/DocumentKeyStore.h"
#include "documents/DocumentSecrets.h"
#include "documents/ProjectOptionKeys.h"
#include "documents/UlvoDocumentFormat.h"
#include "documents/ui/ProjectSettingsController.h"
#include "documents/ui/SecretViewContainer.h"
#include "editor/ui/EditorManager.h"
#include "editor/ui/EditorView.h"
#include "editor/ui/ManagedEditorController.h"
#include "panels/OptionHolderButton.h"
#include "tests/support/ScreenGrab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Set with setBool but compared as text in the tests: "1" for on and "0" for off.
const QString kStoreEncrypted = QStringLiteral("project.options.storeEncrypted");
// Holds the hash of the chosen key, not its name, so the tests compare it with the hash that
// createDocumentKey returned.
const QString kKeyHash = QStringLiteral("project.options.keyHash");

// Clicks a check box on its box, where a user clicks.
void clickCheckBox(QAbstractButton *box)
{
    // The style works out the box from the option's rectangle, direction and state, so these are
    // copied from the widget first. A fixed offset could miss the box under a style with other
    // margins.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

class ProjectSettingsSheetTest : public SheetTest
{
protected:
    // A saved project with a secure configuration variable: a plain file needs the default
    // secret to hold it.
    void openProject(bool encrypted, const std::optional<QString> &typedKey = {})
    {
        auto document = std::make_unique<UlvoDocument>();
        QvCollection secrets;
        auto token = std::make_shared<QvCollectionElement>(QStringLiteral("token"),
                                                           QStringLiteral("s3cret"), QString());
        token->setFlags({OptionFlag::secure, OptionFlag::enabled});
        secrets.elements = {token};
        document->content()->configurations().first()->setVariables(secrets);
        if (encrypted) {
            if (!typedKey) {
                // The secret goes into the keychain before openSession saves the file. With a
                // typed key none is made, which lets a test expect documentSecret to find nothing
                // for such a project.
                ASSERT_TRUE(createDocumentSecret(document->content()->id(), "test").ok());
            }
            document->content()->options()->setBool(true, kStoreEncrypted);
        }
        if (typedKey) {
            // Written under the key, then opened with it, as a file from someone else is.
            auto container = UlvoDocumentFormat::makeContainer(*document->content(), encrypted);
            ASSERT_TRUE(container.ok());
            auto bytes = UlvoDocumentFormat::encodeProject(container.value(), typedKey);
            ASSERT_TRUE(bytes.ok());
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes.value());
            // Closing flushes QFile's buffer. Opening the path before that could read a short
            // file.
            file.close();
            auto opened = UlvoDocument::open(path(), typedKey);
            ASSERT_TRUE(opened.ok());
            // From here the document is the one read from disk. openSession saves only a document
            // without a file path, so this one is shown as it was opened.
            document = std::move(opened.value());
        }
        // A failed ASSERT in a helper returns from that helper alone. Without this wrapper
        // openSettings would go on and use a session that may not exist. Callers wrap openProject
        // in the same way for the same reason.
        ASSERT_NO_FATAL_FAILURE(openSession(std::move(document)));
        openSettings();
    }

    void openSettings()
    {
        sheet =
            openSheet<ProjectSettingsSplitController>(QStringLiteral("projectSettingsMenuItem"));
        // openSheet gives null when the menu item is missing or no sheet of this type came up, so
        // this stops before the sheet is used.
        ASSERT_TRUE(sheet);
        grid = sheet->gridController();
    }

    // Looks at the file's header alone, so no secret is needed. A header that cannot be parsed
    // gives false, the same answer as a plain file, so a false result does not prove that the file
    // can be read.
    bool isEncryptedOnDisk() const
    {
        const auto header = UlvoDocumentFormat::parseHeader(readFile(path()));
        return header && header->encrypted;
    }

    // Expects a visible box with the secret still hidden, and leaves the secret shown. A second
    // call on the same sheet would fail its first text check and hide the secret again. The checks
    // are EXPECTs because an ASSERT cannot be used in a function that returns a value.
    QString revealedSecret()
    {
        SecretViewContainer *box = grid->secretContainer();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->secretField()->text(), SecretViewContainer::toggleMessageString());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
        const QString shown = box->secretField()->text();
        // Once shown, the secret must be selectable with the mouse, so that it can be copied.
        EXPECT_TRUE(box->secretField()->textInteractionFlags() & Qt::TextSelectableByMouse);
        return shown;
    }

    QPointer<ProjectSettingsSplitController> sheet;
    QPointer<ProjectSettingsController> grid;
};

} // namespace

// Follows one project from secure fields only to full encryption and back, then to no encryption
// choice at all. The explanation label goes through index 1 at the start, 0 with full encryption
// and 2 with both boxes unchecked.
TEST_F(ProjectSettingsSheetTest, FullEncryptionSwitchesBothWaysAndShowsTheSecret)
{
    ASSERT_NO_FATAL_FAILURE(openProject(false));
    // The project's secret is looked up by this id, both while it should exist and after it should
    // be gone.
    const QString id = project()->id();
    EXPECT_TRUE(grid->secureFieldsOnlyBox()->isChecked());
    EXPECT_TRUE(grid->secureFieldsOnlyBox()->isEnabled());
    EXPECT_FALSE(grid->fullEncryptionBox()->isChecked());
    EXPECT_FALSE(grid->secretContainer()->isVisible());
    EXPECT_EQ(grid->encryptionExplainedLabel()->text(),
              ProjectSettingsController::explanationText()[1]);

    clickCheckBox(grid->fullEncryptionBox());
    EXPECT_TRUE(grid->fullEncryptionBox()->isChecked());
    EXPECT_FALSE(grid->secureFieldsOnlyBox()->isEnabled());
    EXPECT_EQ(grid->encryptionExplainedLabel()->text(),
              ProjectSettingsController::explanationText()[0]);
    EXPECT_FALSE(grid->encryptionProblemLabel()->isVisible());
    EXPECT_TRUE(isEncryptedOnDisk());
    EXPECT_FALSE(document().isDocumentEdited()) << "the switch saves the file at once";
    // openProject(false) created no secret for this project, so one found here came from turning
    // the switch on.
    const std::optional<QString> secret = documentSecret(id).secret;
    ASSERT_TRUE(secret);
    // No secret is passed in, so the encrypted file opens here only if its secret is found without
    // help.
    EXPECT_TRUE(storedProject());
    EXPECT_EQ(revealedSecret(), *secret);
    grabToScreens(sheet, QStringLiteral("documents-project-settings-encrypted"));

    // Closed and opened again, the secret is hidden.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The sheet goes away while events are processed. Opening the next one too early could pick up
    // the old sheet as the active modal widget.
    QTRY_VERIFY(!sheet);
    openSettings();
    EXPECT_EQ(grid->secretContainer()->secretField()->text(),
              SecretViewContainer::toggleMessageString());

    clickCheckBox(grid->fullEncryptionBox());
    EXPECT_FALSE(grid->fullEncryptionBox()->isChecked());
    EXPECT_FALSE(grid->secretContainer()->isVisible());
    EXPECT_TRUE(grid->secureFieldsOnlyBox()->isEnabled());
    EXPECT_FALSE(isEncryptedOnDisk());
    EXPECT_TRUE(documentSecret(id).notFound()) << "no file needs the secret any more";
    ASSERT_TRUE(storedProject());
    EXPECT_EQ(storedProject()->options()->stringValue(kStoreEncrypted), QStringLiteral("0"));

    clickCheckBox(grid->secureFieldsOnlyBox());
    EXPECT_EQ(grid->encryptionExplainedLabel()->text(),
              ProjectSettingsController::explanationText()[2]);
    // Unlike the full encryption switch, this box only marks the document as edited and leaves the
    // writing for later.
    EXPECT_TRUE(document().isDocumentEdited());
}

// A keychain that refuses leaves the file, the option and the secret as they were, and the
// sheet says why.
TEST_F(ProjectSettingsSheetTest, AFailingKeychainChangesNothingAndSaysWhy)
{
    struct Row
    {
        const char *name;
        // The state before the click and, as the click must change nothing, also the state
        // expected after it. For true that means a checked box, "1" in the option, a secret that
        // can still be read and a visible secret box.
        bool encrypted;
        KeychainError failure;
    };
    for (const Row &row : {Row{"turning on", false, KeychainError::NoService},
                           Row{"turning off", true, KeychainError::Locked}}) {
        SCOPED_TRACE(row.name);
        // A fresh keychain for each row keeps the items of one row out of the next. It is
        // installed before openProject, which may put a secret into it.
        keychain = std::make_shared<InMemoryKeychain>();
        Keychain::install(keychain);
        ASSERT_NO_FATAL_FAILURE(openProject(row.encrypted));
        // Taken after the project was saved and opened, so a difference later can come only from
        // the click.
        const QByteArray before = readFile(path());
        const auto itemsBefore = keychain->items().size();

        // The failure covers just the click. It is lifted before the checks because documentSecret
        // reads the same keychain and would report the failure instead of the stored state.
        keychain->failWith(row.failure);
        clickCheckBox(grid->fullEncryptionBox());
        keychain->failWith(KeychainError::None);

        EXPECT_EQ(grid->fullEncryptionBox()->isChecked(), row.encrypted);
        EXPECT_EQ(readFile(path()), before);
        EXPECT_EQ(project()->options()->stringValue(kStoreEncrypted),
                  row.encrypted ? QStringLiteral("1") : QStringLiteral("0"));
        // Catches a secret that was created for the switch and left behind when the switch failed,
        // as well as one removed too early.
        EXPECT_EQ(keychain->items().size(), itemsBefore);
        EXPECT_EQ(documentSecret(project()->id()).ok(), row.encrypted);
        EXPECT_EQ(grid->secretContainer()->isVisible(), row.encrypted);
        EXPECT_TRUE(grid->encryptionProblemLabel()->isVisible());
        // What failed, then the document's own reason.
        const QString problem = grid->encryptionProblemLabel()->text();
        const QString what = row.encrypted
                                 ? QStringLiteral("Full encryption could not be turned off. ")
                                 : QStringLiteral("Full encryption could not be turned on. ");
        // The length check demands a reason after the fixed words; the prefix alone is not enough.
        EXPECT_TRUE(problem.startsWith(what) && problem.size() > what.size())
            << problem.toStdString();
        EXPECT_FALSE(document().isDocumentEdited());
        if (!row.encrypted)
            grabToScreens(sheet, QStringLiteral("documents-project-settings-refused"));
        // Closes this row's window before the next row saves its own project to the same path.
        session.reset();
    }
}

// The project is fully encrypted with a key that is not in the keychain, so the box has to take
// its text from the key the document was opened with.
TEST_F(ProjectSettingsSheetTest, TheSecretBoxShowsTheKeyTypedToOpenTheFile)
{
    const QString key = QStringLiteral("typed key");
    ASSERT_NO_FATAL_FAILURE(openProject(true, key));
    // Opening with a typed key must not store that key as the document's secret.
    EXPECT_TRUE(documentSecret(project()->id()).notFound());
    EXPECT_EQ(revealedSecret(), key);
    // A second click hides it again.
    QTest::mouseClick(grid->secretContainer(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(grid->secretContainer()->secretField()->text(),
              SecretViewContainer::toggleMessageString());
}

// Clicked where a user clicks, on its text, the box keeps the secret shown until the next click.
TEST_F(ProjectSettingsSheetTest, AClickOnTheSecretBoxShowsItUntilTheNextClick)
{
    ASSERT_NO_FATAL_FAILURE(openProject(true));
    const std::optional<QString> secret = documentSecret(project()->id()).secret;
    ASSERT_TRUE(secret);
    SecretViewContainer *box = grid->secretContainer();
    EXPECT_TRUE(box->toolTip().contains(QStringLiteral("click again to hide")));
    // Sends the click to the native window, so Qt delivers it to whichever widget lies under the
    // middle of the box. A click sent straight to the box would pass even if the text field on top
    // of it swallowed real clicks.
    const auto click = [box] {
        QWidget *sheetWindow = box->window();
        QTest::mouseClick(sheetWindow->windowHandle(), Qt::LeftButton, {},
                          box->mapTo(sheetWindow, box->rect().center()));
    };
    click();
    EXPECT_EQ(box->secretField()->text(), *secret);
    EXPECT_TRUE(box->isRevealed());
    grabToScreens(sheet, QStringLiteral("documents-project-settings-secret-shown"));
    click();
    EXPECT_EQ(box->secretField()->text(), SecretViewContainer::toggleMessageString());
    click();
    EXPECT_EQ(box->secretField()->text(), *secret);
}

// Chooses a key with the keyboard, then checks the choice in memory, in the saved file and in a
// sheet opened again, and last with a keychain that cannot be listed.
TEST_F(ProjectSettingsSheetTest, TheKeyPopUpOffersTheDocumentKeysAndStoresTheOneChosen)
{
    const auto beta = createDocumentKey(QStringLiteral("Beta"), QString());
    const auto alpha = createDocumentKey(QStringLiteral("alpha"), QString());
    ASSERT_TRUE(beta.ok() && alpha.ok());
    ASSERT_NO_FATAL_FAILURE(openProject(false));
    QComboBox *popUp = grid->keyPopUp();
    // The pop-up is enabled once the keys are listed, so its items are not looked at before that.
    QTRY_VERIFY(popUp->isEnabled());
    ASSERT_EQ(popUp->count(), 2);
    // Beta comes first both by creation and by character code (B is 66, a is 97). A sort that
    // ignores case would swap the two.
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("Beta"));
    EXPECT_EQ(popUp->itemText(1), QStringLiteral("alpha"));
    EXPECT_EQ(popUp->currentIndex(), -1) << "no key chosen yet";
    EXPECT_EQ(popUp->toolTip(), ProjectSettingsController::keysTip());
    grabToScreens(sheet, QStringLiteral("documents-project-settings-keys"));

    popUp->setFocus();
    // With nothing chosen the index is -1. Home moves it to 0, Beta, and Down to 1, alpha, so the
    // option must end up with the hash of the later choice.
    QTest::keyClick(popUp, Qt::Key_Home);
    QTest::keyClick(popUp, Qt::Key_Down);
    QTRY_COMPARE(popUp->currentText(), QStringLiteral("alpha"));
    EXPECT_EQ(project()->options()->value(kKeyHash), alpha.value().hash);
    EXPECT_TRUE(document().isDocumentEdited());

    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    autosave();
    const std::shared_ptr<Project> stored = storedProject();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->options()->value(kKeyHash), alpha.value().hash);

    // Shown again with the key chosen; a keychain that cannot be read says so.
    openSettings();
    QTRY_COMPARE(grid->keyPopUp()->currentText(), QStringLiteral("alpha"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY(!sheet);
    // Set before the sheet opens, since that is when the keys are listed.
    keychain->failWith(KeychainError::Locked);
    openSettings();
    QTRY_COMPARE(grid->keyPopUp()->placeholderText(),
                 QStringLiteral("The keys could not be listed"));
    // Lifted only after the failure is on display; any sooner and the listing might still succeed.
    keychain->failWith(KeychainError::None);
    EXPECT_NE(grid->keyPopUp()->toolTip(), ProjectSettingsController::keysTip()) << "the reason";
    EXPECT_FALSE(grid->keyPopUp()->isEnabled());
    // A failed listing must not clear the choice stored in the project.
    EXPECT_EQ(project()->options()->value(kKeyHash), alpha.value().hash);
}

// The line that says the chosen key protects nothing is wholly in view, in one line, outside the
// rows that scroll: also at the sheet's least size and with the taller rows of full encryption.
TEST_F(ProjectSettingsSheetTest, TheKeyNoteStaysInViewAtTheLeastSize)
{
    ASSERT_NO_FATAL_FAILURE(openProject(false));
    const auto *note = grid->findChild<QLabel *>(QStringLiteral("keyNoteLabel"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QStringLiteral("Key: the chosen key is only recorded with the project "
                                           "and protects nothing."));
    // Whatever lies under the viewport can scroll out of sight, so the note must not be among its
    // descendants.
    QWidget *scrolled = grid->scrollView()->viewport();
    // The second pass goes on with the sheet of the first, so the order matters: full encryption
    // is turned on in between and brings the secret box into the rows.
    for (const bool fullyEncrypted : {false, true}) {
        SCOPED_TRACE(fullyEncrypted ? "full encryption" : "secure fields only");
        if (fullyEncrypted) {
            clickCheckBox(grid->fullEncryptionBox());
            QTRY_VERIFY(grid->secretContainer()->isVisible());
        }
        // Asked for again in each pass, because the least size can grow when the secret box
        // appears.
        sheet->resize(sheet->minimumSizeHint());
        QTRY_COMPARE(sheet->size(), sheet->minimumSizeHint());
        // Lets pending layout work finish before positions and sizes are read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(note->isVisible());
        EXPECT_FALSE(scrolled->isAncestorOf(note));
        // The visible region leaves out what ancestors clip and siblings cover, so it equals the
        // whole rectangle only when nothing is hidden.
        EXPECT_EQ(note->visibleRegion().boundingRect(), note->rect()) << "clipped";
        EXPECT_TRUE(sheet->rect().contains(QRect(note->mapTo(sheet, QPoint()), note->size())));
        // Proves a single line of text: with a line spacing of 15, two lines need 30, so the
        // height must stay below that.
        EXPECT_LT(note->height(), 2 * note->fontMetrics().lineSpacing());
        // Text too wide for its label is cut inside the label, which the visible region does not
        // show, so the text's own width is compared as well.
        EXPECT_GE(note->contentsRect().width(), note->fontMetrics().horizontalAdvance(note->text()))
            << "cut short";
        grabToScreens(sheet, fullyEncrypted
                                 ? QStringLiteral("documents-project-settings-least-full")
                                 : QStringLiteral("documents-project-settings-least"));
    }
}

TEST_F(ProjectSettingsSheetTest, TitleAndDescriptionReachTheFile)
{
    ASSERT_NO_FATAL_FAILURE(openProject(false));
    grabToScreens(sheet, QStringLiteral("documents-project-settings"));
    EXPECT_TRUE(sheet->editorController()->textView()->toPlainText().isEmpty());

    QTest::keyClicks(grid->titleField(), QStringLiteral("  Shop API "));
    // The option keeps the spaces as typed, while the window title is shown without the leading
    // ones.
    EXPECT_EQ(project()->options()->stringValue(QStringLiteral("project.options.title")),
              QStringLiteral("  Shop API "));
    EXPECT_TRUE(window()->windowTitle().startsWith(QStringLiteral("Shop API")));
    grid->titleField()->selectAll();
    // The first space replaces the selected text. A title of nothing but spaces is stored as
    // "Untitled", not as spaces or an empty string.
    QTest::keyClicks(grid->titleField(), QStringLiteral("   "));
    EXPECT_EQ(project()->options()->stringValue(QStringLiteral("project.options.title")),
              QStringLiteral("Untitled"));

    QTest::mouseClick(sheet->editorController()->textView()->viewport(), Qt::LeftButton);
    QTest::keyClicks(sheet->editorController()->textView(), QStringLiteral("# Shop"));
    // Closing by the window's close button keeps the description, as Done does.
    sheet->close();
    // The description is checked only after the sheet is gone, since closing must be enough to
    // keep it.
    QTRY_VERIFY(!sheet);
    autosave();
    const std::shared_ptr<Project> stored = storedProject();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->options()->stringValue(QStringLiteral("project.options.description")),
              QStringLiteral("# Shop"));
    EXPECT_EQ(stored->options()->stringValue(QStringLiteral("project.options.title")),
              QStringLiteral("Untitled"));
    EXPECT_TRUE(window()->windowTitle().startsWith(QStringLiteral("Untitled")));
}

// The editor shows a description with line feeds only and bytes that are not UTF-8 as no text:
// opened and closed without typing, by any of its ways of closing, the sheet leaves the stored
// bytes and the document as they were. What the user typed is stored as the editor gives it.
TEST_F(ProjectSettingsSheetTest, OnlyATypedDescriptionIsStored)
{
    enum class Close { done, escape, closeButton };
    struct Row
    {
        const char *name;
        QByteArray stored;
        Close close;
        // Empty means that the sheet is opened and closed untouched. It also picks the final
        // checks: an unedited document and an identical file, or an edited document whose new text
        // reaches the file.
        QString typed;
        QByteArray expected;
    };
    // Typing "!" at the end of this text is expected to give "# Shop\n\n- cart\n!". Every CR LF
    // becomes a single LF, also in lines the user did not touch, because the whole text is taken
    // from the editor.
    const QByteArray crLf = QByteArrayLiteral("# Shop\r\n\r\n- cart\r\n");
    const QByteArray loneCr = QByteArrayLiteral("# Shop\r\r- cart\r");
    // The hex escapes end at the p and at the space, which are not hex digits. A letter from a to
    // f in those places would become part of the escape.
    const QByteArray notUtf8 = QByteArrayLiteral("# Sh\xffp\r\n\x80 cart");
    for (const Row &row : {
             Row{"CR LF, closed by Done", crLf, Close::done, {}, crLf},
             Row{"lone CR, closed by Escape", loneCr, Close::escape, {}, loneCr},
             Row{"not UTF-8, closed by the close button", notUtf8, Close::closeButton, {}, notUtf8},
             Row{"CR LF, typed in", crLf, Close::done, QStringLiteral("!"),
                 QByteArrayLiteral("# Shop\n\n- cart\n!")},
             Row{"not UTF-8, typed over", notUtf8, Close::escape, QStringLiteral("# Shop"),
                 QByteArrayLiteral("# Shop")},
         }) {
        SCOPED_TRACE(row.name);
        auto opened = std::make_unique<UlvoDocument>();
        // Stored as raw bytes, since a QString could not carry the ones that are not UTF-8.
        opened->content()->options()->setValue(row.stored, projectoptions::kDescription);
        ASSERT_NO_FATAL_FAILURE(openSession(std::move(opened)));
        const QByteArray fileBefore = readFile(path());
        ASSERT_NO_FATAL_FAILURE(openSettings());
        if (row.stored == loneCr && row.typed.isEmpty())
            grabToScreens(sheet, QStringLiteral("documents-project-settings-description"));

        EditorView *view = sheet->editorController()->textView();
        if (!row.typed.isEmpty()) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton);
            // Goes to the end of the text, so typing adds to what is shown. For the bytes that are
            // not UTF-8 the editor is empty, and the typed text becomes the whole description.
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(view, row.typed);
        }
        switch (row.close) {
        case Close::done:
            QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
            break;
        case Close::escape: {
            // To the sheet's focus widget, which gets the key once the sheet is active.
            QWidget *focus = sheet->focusWidget();
            QTest::keyClick(focus ? focus : sheet.data(), Qt::Key_Escape);
            break;
        }
        case Close::closeButton:
            sheet->close();
            break;
        }
        QTRY_VERIFY(!sheet);

        // Compared as bytes, because a comparison as text could miss invalid bytes that were
        // replaced on the way.
        EXPECT_EQ(project()->options()->value(projectoptions::kDescription), row.expected);
        if (row.typed.isEmpty()) {
            EXPECT_FALSE(document().isDocumentEdited());
            EXPECT_EQ(readFile(path()), fileBefore);
        } else {
            EXPECT_TRUE(document().isDocumentEdited());
            autosave();
            const std::shared_ptr<Project> stored = storedProject();
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->options()->value(projectoptions::kDescription), row.expected);
        }
        // The next row saves its project to the same path, so this row's window and document go
        // first.
        session.reset();
    }
}

// A title longer than a line field edits, as a hostile file may hold, is shown cut to what the
// field holds (laying the whole out took seconds and a gigabyte for megabytes of it); the
// project keeps it whole until the user edits it.
TEST_F(ProjectSettingsSheetTest, AnOverlongTitleIsShownCutAndKeptWhole)
{
    const QString title(100000, QLatin1Char('T'));
    auto document = std::make_unique<UlvoDocument>();
    document->content()->options()->setString(title, QStringLiteral("project.options.title"));
    ASSERT_NO_FATAL_FAILURE(openSession(std::move(document)));
    ASSERT_NO_FATAL_FAILURE(openSettings());
    QLineEdit *field = grid->titleField();
    // The expected text follows the field's own limit. At QLineEdit's default that is the first
    // 32767 of the 100000 characters.
    EXPECT_EQ(field->text(), title.left(field->maxLength()));
    sheet->close();
    QTRY_VERIFY(!sheet);
    // Closing must not write the cut text back over the full title.
    EXPECT_EQ(project()->options()->stringValue(QStringLiteral("project.options.title")), title);
}
