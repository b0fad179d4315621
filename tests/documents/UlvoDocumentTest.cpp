/*
 * The document and its controller are run here against real files in a temporary directory, with
 * an in-memory keychain and a scripted key prompt. Most tests let savedDocument() write a project
 * to path() and then reopen, switch or save that same file. What the keychain holds and what the
 * prompt was asked are recorded, so a test can check both the outcome and the way to it. The
 * failure tests compare file bytes, options or the edited flag with their earlier state, since a
 * failed operation must leave them alone.
 */
#include "documents/UlvoDocument.h"

#include "TestKinds.h"
#include "base/AppSupport.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/DocumentSecrets.h"
#include "documents/UlvoDocumentController.h"
#include "documents/UlvoDocumentFormat.h"
#include "platform/keychain/InMemoryKeychain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The option that decides whether a save seals the whole file. savedDocument() sets it directly;
// setFullEncryption() changes it as part of its work, to "1" or "0".
const QString kStoreEncrypted = QStringLiteral("project.options.storeEncrypted");

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the key prompt from a script and records what it was asked.
class ScriptedPrompt : public ProjectKeyPrompt
{
public:
    // Consumed from the front, one for each prompt. An entry without a value stands for a
    // cancelled prompt.
    QList<std::optional<Answer>> answers;
    QStringList askedFor;
    QList<bool> initialBoxStates;

    std::optional<Answer> promptForProjectKey(const QString &projectId,
                                              bool saveInKeychain) override
    {
        askedFor.append(projectId);
        initialBoxStates.append(saveInKeychain);
        // An exhausted script cancels, so an unexpected prompt ends the opening instead of
        // repeating for ever, and askedFor still shows that it came up.
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

class UlvoDocumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        registerTestKinds();
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
        // The box starts ticked; the check-box test depends on this and watches it change.
        settings.options()->setBool(true, globaloptions::kAutoSaveKeyToKeychain);
    }
    void TearDown() override
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // The default name is shared, so a second savedDocument() in the same test overwrites the
    // first one's file with another project.
    QString path(const QString &name = QStringLiteral("project.ulvo")) const
    {
        return m_dir.filePath(name);
    }

    // A saved document of two linked steps and a secure configuration variable.
    std::unique_ptr<UlvoDocument> savedDocument(bool encrypted)
    {
        auto document = std::make_unique<UlvoDocument>();
        Project &project = *document->content();
        auto a = addStep(project, "a");
        auto b = addStep(project, "b");
        addLink(project, a->output(), b->input());
        QvCollection variables;
        auto token = std::make_shared<QvCollectionElement>("token", "s3cret", "");
        // The secure flag makes even a plain save need the default secret, which the tests with a
        // locked keychain exploit.
        token->setFlags({OptionFlag::secure, OptionFlag::enabled});
        variables.elements = {token};
        project.configurations().first()->setVariables(variables);
        if (encrypted) {
            // The secret must be in the keychain before the save below, because no key has been
            // typed into this document.
            EXPECT_TRUE(createDocumentSecret(project.id(), "test").ok());
            project.options()->setBool(true, kStoreEncrypted);
        }
        auto saved = document->save(path());
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? ""
                                               : documentErrorMessage(saved.error()).toStdString());
        return document;
    }

    std::optional<QString> keychainSecret(const QString &id) { return documentSecret(id).secret; }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    GlobalSettings settings{makeDefaultGlobalOptions()};
    ScriptedPrompt prompt;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(UlvoDocumentTest, ANewDocumentHoldsAFreshUnchangedProject)
{
    UlvoDocument document;
    ASSERT_TRUE(document.content());
    EXPECT_EQ(document.content()->configurations().size(), 1);
    EXPECT_EQ(document.content()->configurations().first()->name(), QStringLiteral("Default"));
    // A new document remembers the signature of its untouched project. One opened from a file has
    // none, as the saving test checks.
    EXPECT_EQ(document.transientSignature(), document.content()->computeSignature());
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(document.filePath().isEmpty());
}

TEST_F(UlvoDocumentTest, SavingWritesAPrivateFileAfterPanelsWroteTheirText)
{
    auto document = savedDocument(false);
    // A panel answering saveTriggered writes its editor's text into its node.
    QObject panel;
    // Connected after the first save, so the editor's text can reach the file through the second
    // one alone. The signal has to come before the content is encoded, or the reopened node would
    // lack this text.
    QObject::connect(document.get(), &UlvoDocument::saveTriggered, &panel, [&] {
        document->content()
            ->node("a")
            ->property<StringProperty>("hashnode.property")
            ->setValue("from the editor");
    });
    bool edited = false;
    QObject::connect(document.get(), &UlvoDocument::documentEditedChanged, &panel,
                     [&](bool value) { edited = value; });
    // Marks the document as edited and so sends the change signal once; the save must then send it
    // again with false.
    document->updateChangeCount(UlvoDocument::ChangeType::done);
    EXPECT_TRUE(edited);
    ASSERT_TRUE(document->save().ok());
    EXPECT_FALSE(edited);
    EXPECT_FALSE(document->isDocumentEdited());

    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. What remains is read and write
    // for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto reopened = UlvoDocument::open(path(), std::nullopt);
    ASSERT_TRUE(reopened.ok());
    const auto project = reopened.value()->content();
    EXPECT_EQ(project->id(), document->content()->id());
    EXPECT_EQ(project->node("a")->property<StringProperty>("hashnode.property")->value(),
              "from the editor");
    EXPECT_EQ(project->links().size(), 1);
    EXPECT_EQ(project->configurations().first()->variables().elements.first()->value(), "s3cret");
    EXPECT_FALSE(reopened.value()->transientSignature());
}

TEST_F(UlvoDocumentTest, AFailedSaveLeavesThePreviousFileWhole)
{
    auto document = savedDocument(false);
    const QByteArray before = readFile(path());
    // The default secret cannot be read, so the edited secure variable cannot be sealed.
    keychain->failWith(KeychainError::Locked);
    // The secret was read in an earlier start; this one has kept nothing.
    Keychain::install(keychain);
    // Editing the value calls for a new sealing, the step that needs the secret which is out of
    // reach.
    document->content()->configurations().first()->variables().elements.first()->setValue(
        QStringLiteral("n3w s3cret"));
    document->updateChangeCount(UlvoDocument::ChangeType::done);
    auto saved = document->save();
    ASSERT_FALSE(saved.ok());
    // The message names the variable, and the document stays edited because its change has not
    // reached the disk.
    EXPECT_TRUE(documentErrorMessage(saved.error()).contains("token"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(readFile(path()), before);

    keychain->failWith(KeychainError::None);
    // The path treats an existing file as a folder, so this save fails at the file system although
    // the keychain works again. The document must keep its old path and leave no partial file
    // behind.
    const QString impossible = path() + QStringLiteral("/inside-a-file.ulvo");
    EXPECT_FALSE(document->save(impossible).ok());
    EXPECT_EQ(document->filePath(), path());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"project.ulvo"});
}

TEST_F(UlvoDocumentTest, ClosingClearsTheProjectsTemporaryFilesAndDropsIt)
{
    auto document = savedDocument(false);
    // The folder is derived from the project id, which is read now because the project is gone
    // after close().
    const auto folder = AppSupport::projectTemporaryDirectory(document->content()->id());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(QDir().mkpath(*folder));
    // A file inside makes the folder non-empty, so closing has to remove its content as well.
    QFile body(QDir(*folder).filePath("body.dat"));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.close();
    document->close();
    EXPECT_FALSE(QDir(*folder).exists());
    EXPECT_FALSE(document->content());
    // Encoding a closed document must report an error, as there is no project left to encode.
    auto data = document->dataOfType();
    ASSERT_FALSE(data.ok());
    EXPECT_TRUE(std::holds_alternative<ProjectError>(data.error()));
}

TEST_F(UlvoDocumentTest, TheTitleIsTrimmedAndBlankTitlesGiveNone)
{
    UlvoDocument document;
    const auto options = document.content()->options();
    EXPECT_EQ(document.displayTitle(), std::nullopt);
    // Outer blanks and line breaks go while the inner space stays, giving "My API".
    options->setString(QStringLiteral("  My API \n"), QStringLiteral("project.options.title"));
    EXPECT_EQ(document.displayTitle(), QStringLiteral("My API"));
    options->setString(QStringLiteral(" \t\n"), QStringLiteral("project.options.title"));
    EXPECT_EQ(document.displayTitle(), std::nullopt);
}

TEST_F(UlvoDocumentTest, FilesThatNeedNoKeyOpenWithoutAPrompt)
{
    const QString plainId = savedDocument(false)->content()->id();
    // A stored secret for a plain file must neither get in the way of opening it nor cause a
    // prompt.
    ASSERT_TRUE(storeDocumentSecret(QStringLiteral("unused"), plainId).ok());
    UlvoDocumentController controller(prompt, settings);
    EXPECT_TRUE(controller.makeDocument(path()).ok());

    // This file is encrypted, but its secret is in the keychain, so it too opens silently.
    savedDocument(true);
    EXPECT_TRUE(controller.makeDocument(path()).ok());
    EXPECT_TRUE(prompt.askedFor.isEmpty());

    QFile junk(path("junk.ulvo"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The text is neither a header nor JSON. No key could help, so the controller must report the
    // failure without asking for one.
    junk.write("not a project");
    junk.close();
    auto failed = controller.makeDocument(path("junk.ulvo"));
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(
        isProjectIOError(failed.error(), ProjectIOError::Kind::CouldNotLoadForUnknownReason));
    EXPECT_TRUE(prompt.askedFor.isEmpty());
}

TEST_F(UlvoDocumentTest, TheKeyIsAskedForUntilItOpensTheFileAndOnlyThenStored)
{
    const QString id = savedDocument(true)->content()->id();
    // Copied before the removal, because the keychain holds the sole copy of the generated key.
    const QString key = *keychainSecret(id);
    (void)removeDocumentSecret(id);

    // A wrong key, an empty one and the right one, each with the box ticked. The prompt must
    // return after the first two, and their ticks must not cause them to be stored.
    prompt.answers = {ProjectKeyPrompt::Answer{"wrong", true}, ProjectKeyPrompt::Answer{"", true},
                      ProjectKeyPrompt::Answer{key, true}};
    UlvoDocumentController controller(prompt, settings);
    auto opened = controller.makeDocument(path());
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(prompt.askedFor, QStringList({id, id, id}));
    EXPECT_EQ(opened.value()->providedSecret(), key);
    EXPECT_EQ(keychainSecret(id), key);
    // A count of one also shows that a wholly encrypted file puts no default secret in the
    // keychain, although its variable is secure.
    EXPECT_EQ(keychain->items().size(), 1u) << "the right key only";

    // Stored, so the next opening needs no prompt.
    prompt.askedFor.clear();
    // The script is used up by now, so a prompt would cancel and make this opening fail.
    EXPECT_TRUE(controller.makeDocument(path()).ok());
    EXPECT_TRUE(prompt.askedFor.isEmpty());
}

TEST_F(UlvoDocumentTest, TheCheckBoxStateBecomesTheSettingAndAnUntickedBoxStoresNothing)
{
    const QString id = savedDocument(true)->content()->id();
    const QString key = *keychainSecret(id);
    // A stale secret in the keychain: the prompt comes up rather than a failure to open.
    ASSERT_TRUE(storeDocumentSecret(QStringLiteral("stale"), id).ok());

    prompt.answers = {ProjectKeyPrompt::Answer{key, false}};
    UlvoDocumentController controller(prompt, settings);
    auto opened = controller.makeDocument(path());
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(prompt.initialBoxStates, QList<bool>{true});
    // The box was shown ticked, as the setting had it, and the user's choice then became the
    // setting. The next prompt therefore starts unticked, which the last line checks.
    EXPECT_FALSE(settings.options()->boolValue(globaloptions::kAutoSaveKeyToKeychain));
    EXPECT_EQ(keychainSecret(id), QStringLiteral("stale"));

    // The document keeps writing with the typed key, not the keychain's.
    opened.value()->updateChangeCount(UlvoDocument::ChangeType::done);
    // Had the save taken the stale secret from the keychain, the typed key could no longer open
    // the file.
    ASSERT_TRUE(opened.value()->save().ok());
    EXPECT_TRUE(UlvoDocumentFormat::decodeContainer(readFile(path()), key).ok());

    // The stale secret still does not fit, so the prompt comes up again, and cancelling it gives
    // an error kind of its own.
    prompt.answers = {std::nullopt};
    auto cancelled = controller.makeDocument(path());
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(isProjectIOError(cancelled.error(), ProjectIOError::Kind::DecryptionCanceled));
    EXPECT_EQ(prompt.initialBoxStates.last(), false);
}

TEST_F(UlvoDocumentTest, TurningFullEncryptionOnAndOffRewritesTheFile)
{
    auto document = savedDocument(false);
    const QString id = document->content()->id();
    ASSERT_TRUE(storeDocumentSecret(QStringLiteral("existing secret"), id).ok());

    // The switch saves the file itself; no save() follows, and the document counts as unedited
    // afterwards.
    ASSERT_TRUE(document->setFullEncryption(true).ok());
    EXPECT_EQ(keychainSecret(id), QStringLiteral("existing secret")) << "reused, not replaced";
    EXPECT_TRUE(UlvoDocumentFormat::parseHeader(readFile(path()))->encrypted);
    EXPECT_TRUE(
        UlvoDocumentFormat::decodeContainer(readFile(path()), QStringLiteral("existing secret"))
            .ok());
    EXPECT_FALSE(document->isDocumentEdited());

    ASSERT_TRUE(document->setFullEncryption(false).ok());
    EXPECT_FALSE(UlvoDocumentFormat::parseHeader(readFile(path()))->encrypted);
    // Once the file is plain the project's secret opens nothing, so it is removed from the
    // keychain.
    EXPECT_EQ(keychainSecret(id), std::nullopt);
    EXPECT_EQ(document->content()->options()->stringValue(kStoreEncrypted), "0");

    // Without a secret one is made.
    ASSERT_TRUE(document->setFullEncryption(true).ok());
    ASSERT_TRUE(keychainSecret(id));
    EXPECT_EQ(keychainSecret(id)->size(), 20);
    // Reading without a typed key succeeds, so the newly made secret is both in the keychain and
    // the one the file was sealed with.
    EXPECT_TRUE(UlvoDocumentFormat::decodeContainer(readFile(path()), std::nullopt).ok());
}

TEST_F(UlvoDocumentTest, ADocumentOpenedWithATypedKeyIsEncryptedAgainWithThatKey)
{
    const QString key = QStringLiteral("typed key");
    const QString id = savedDocument(false)->content()->id();
    // A plain file opens without the key, but the document remembers it for later encryption.
    auto opened = UlvoDocument::open(path(), key);
    ASSERT_TRUE(opened.ok());
    UlvoDocument &document = *opened.value();

    // On, off and on again: switching off removes a keychain secret, yet the typed key must
    // survive it and be used for the second encryption.
    ASSERT_TRUE(document.setFullEncryption(true).ok());
    ASSERT_TRUE(document.setFullEncryption(false).ok());
    ASSERT_TRUE(document.setFullEncryption(true).ok());
    EXPECT_EQ(keychainSecret(id), std::nullopt) << "no secret that opens nothing";
    EXPECT_TRUE(UlvoDocumentFormat::parseHeader(readFile(path()))->encrypted);
    EXPECT_TRUE(UlvoDocumentFormat::decodeContainer(readFile(path()), key).ok());
}

TEST_F(UlvoDocumentTest, AFailedEncryptionSwitchChangesNothing)
{
    auto document = savedDocument(true);
    const QString id = document->content()->id();
    const QByteArray encrypted = readFile(path());

    // The plain file would need the default secret for the secure variable; the keychain is
    // locked, so the save fails and the project's secret must survive.
    keychain->failWith(KeychainError::Locked);
    // The secret may be removed only after the plain file has been written. In the opposite order
    // this failure would leave an encrypted file that nothing can open.
    ASSERT_FALSE(document->setFullEncryption(false).ok());
    keychain->failWith(KeychainError::None);
    EXPECT_TRUE(keychainSecret(id));
    EXPECT_EQ(readFile(path()), encrypted);
    // The option has to be put back as well, or the next ordinary save would write a plain file
    // after all.
    EXPECT_EQ(document->content()->options()->stringValue(kStoreEncrypted), "1");
    EXPECT_FALSE(document->isDocumentEdited());

    // With the keychain working the same call goes through, which gives the plain starting point
    // for the other direction.
    ASSERT_TRUE(document->setFullEncryption(false).ok());
    const QByteArray plain = readFile(path());
    // Now no secret can be found or made, so switching on has to stop with the option at "0" and
    // the plain bytes untouched.
    keychain->failWith(KeychainError::NoService);
    auto on = document->setFullEncryption(true);
    ASSERT_FALSE(on.ok());
    EXPECT_TRUE(isProjectIOError(on.error(), ProjectIOError::Kind::CouldNotEncryptSecretNotFound));
    EXPECT_EQ(document->content()->options()->stringValue(kStoreEncrypted), "0");
    EXPECT_EQ(readFile(path()), plain);
}

// Opening and saving take no widget and no main-thread state, so they may run on a worker.
TEST_F(UlvoDocumentTest, DocumentsAreReadAndEncodedOffTheMainThread)
{
    const QString id = savedDocument(true)->content()->id();
    // The result needs a value before the thread assigns one. An error is chosen so that the
    // assertion below fails if the assignment never happens.
    Result<std::unique_ptr<UlvoDocument>, DocumentError> opened =
        DocumentError(ProjectError(ProjectError::Kind::ProjectGone));
    std::thread reader([&] { opened = UlvoDocument::open(path(), std::nullopt); });
    // Joining before the result is read orders the two threads, so the shared variable needs no
    // lock. The document then moves on to a second worker in the same way.
    reader.join();
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened.value()->content()->id(), id);

    QByteArray encoded;
    std::thread writer([&] {
        auto data = opened.value()->dataOfType();
        // On failure the array stays empty and the decoding below fails, which brings the error to
        // the main thread.
        if (data)
            encoded = data.value();
    });
    writer.join();
    EXPECT_TRUE(UlvoDocumentFormat::decodeContainer(encoded, std::nullopt).ok());
}
