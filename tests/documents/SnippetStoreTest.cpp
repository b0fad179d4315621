/*
 * Exercises SnippetStore on a real temporary folder, with an in-memory keychain standing in for
 * the system one. The fixture installs the process-wide keychain and cipher that saving and
 * loading secure values go through, and the tests then save small projects, inspect the files and
 * the listing, and load projects back. Other tests plant files by hand to see what the listing and
 * direct loading refuse. The snippet folder does not exist at first; saving or listing creates it,
 * so one of these has to come before a file is planted.
 */
#include "documents/SnippetStore.h"

#include "TestKinds.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/ProjectOptionKeys.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/Configuration.h"
#include "records/SecureValueCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The keychain and cipher are global, so they are installed before a test body and cleared after
// it. GoogleTest builds a new fixture object per test, which gives each one its own empty folder
// and keychain.
class SnippetStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Loading needs these factories to rebuild the Hash and Auth nodes from a file.
        registerTestKinds();
        Keychain::install(keychain);
        SecureValueCipher::install(std::make_shared<DefaultSecretValueCipher>());
    }
    void TearDown() override
    {
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // Two linked steps and an Auth node holding a secure password, in a project whose options
    // ask for secure values in the clear and which has a secure configuration variable.
    static std::shared_ptr<Project> groupWithSecrets()
    {
        auto group = std::make_shared<Project>();
        // "0" turns sealing off in the project itself. SecureOptionsProperty::prepareForSave()
        // reads this option, so the password is sealed only if the store overrides the project's
        // wish.
        group->options()->setString(QStringLiteral("0"),
                                    projectoptions::kSecureValuesStoreEncrypted);
        auto auth = Node::make<AuthNode>();
        auth->setId(QStringLiteral("auth"));
        auth->secure->options->setString(QStringLiteral("hunter2"), QStringLiteral("pw"));
        // The flag marks the value as secure; without it "pw" would be an ordinary option.
        auth->secure->options->setFlags({OptionFlag::secure}, QStringLiteral("pw"));
        group->insert(auth);
        auto a = addStep(*group, QStringLiteral("a"));
        auto b = addStep(*group, QStringLiteral("b"));
        addLink(*group, a->output(), b->input());
        auto row = std::make_shared<QvCollectionElement>(QStringLiteral("token"),
                                                         QStringLiteral("s3cret"), QString());
        row->setFlags({OptionFlag::secure, OptionFlag::enabled});
        // Relies on a new Project already having a configuration, since first() must not be called
        // on an empty list.
        group->configurations().first()->setVariables(
            QvCollection{QvCollectionType::dictionary, {row}});
        return group;
    }

    QString path(const QString &name) const { return QDir(folder()).filePath(name); }
    QString folder() const { return root.filePath(QStringLiteral("snippets")); }

    // The folder must already exist, because QFile does not create directories. A failed ASSERT
    // here leaves only this helper and not the calling test.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QStringList titles(const QList<SnippetInfo> &items)
    {
        QStringList result;
        for (const SnippetInfo &item : items)
            result << item.title;
        // Sorted so that comparisons do not depend on the order of the listing.
        result.sort();
        return result;
    }

    // Held here as well as installed, so that a test can make the keychain fail partway through.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    QTemporaryDir root;
};

TEST_F(SnippetStoreTest, ASavedSnippetIsPrivateSealedAndListedWithItsTexts)
{
    SnippetStore store(folder());
    auto group = groupWithSecrets();
    // The padding shows how the texts are treated: name and keywords lose their outer whitespace
    // but keep inner runs ("auth  login"), while the description is kept exactly, final newline
    // included.
    const Result<SavedSnippet, QString> saved =
        store.save(*group, {QStringLiteral("  Login \n"), QStringLiteral(" Signs *in*\n"),
                            QStringLiteral("\t auth  login ")});
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_TRUE(saved.value().path.endsWith(QStringLiteral(".snp")));
    EXPECT_EQ(QFileInfo(saved.value().path).absolutePath(), QFileInfo(folder()).absoluteFilePath());

    QFile file(saved.value().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const QByteArray &secret : {QByteArray("hunter2"), QByteArray("s3cret")}) {
        EXPECT_FALSE(bytes.contains(secret)) << secret.constData();
        // Option texts are written in base64, so a search for the plain secret alone would miss an
        // unsealed one.
        EXPECT_FALSE(bytes.contains(secret.toBase64())) << secret.constData();
    }
    struct stat facts = {};
    ASSERT_EQ(::stat(QFile::encodeName(saved.value().path).constData(), &facts), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: owner read and
    // write, nothing for others.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    const QList<SnippetInfo> items = store.list();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].path, saved.value().path);
    EXPECT_EQ(items[0].fileName, QFileInfo(saved.value().path).fileName());
    EXPECT_EQ(items[0].title, QStringLiteral("Login"));
    EXPECT_EQ(items[0].doc, QStringLiteral(" Signs *in*\n"));
    EXPECT_EQ(items[0].keywords, QStringLiteral("auth  login"));
    // Three nodes but two kinds: the two Hash steps count once.
    EXPECT_EQ(items[0].kinds, (QList<NodeType>{NodeType::Auth, NodeType::Hash}));

    // The buffer now carries exactly the snippet's options; the file reads back whole.
    EXPECT_EQ(group->options()->holder().keys(),
              (QStringList{snippetoptions::kDescription, snippetoptions::kEditable,
                           snippetoptions::kKeywords, snippetoptions::kName}));
    const auto restored = store.loadProject(saved.value().path);
    ASSERT_TRUE(restored.ok()) << restored.error().toStdString();
    // The cast gives null if the factory made another type for the Auth entry.
    const auto auth = std::dynamic_pointer_cast<AuthNode>(restored.value()->node("auth"));
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->secure->options->stringValue(QStringLiteral("pw")), QStringLiteral("hunter2"));
    EXPECT_EQ(restored.value()->configurations().first()->variables().elements[0]->value(),
              QStringLiteral("s3cret"));
    EXPECT_EQ(restored.value()->links().size(), 1);

    // Saving again to the same path replaces the file in place.
    const auto again =
        store.save(*restored.value(), {QStringLiteral("Login 2"), {}, {}}, saved.value().path);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(again.value().path, saved.value().path);
    // A single title proves that no second file appeared beside the first.
    EXPECT_EQ(titles(store.list()), QStringList{QStringLiteral("Login 2")});
}

TEST_F(SnippetStoreTest, ASaveThatCannotSealOrHasNoNameWritesNothing)
{
    SnippetStore store(folder());
    auto group = groupWithSecrets();
    const auto unnamed = store.save(*group, {QStringLiteral(" \n\t"), {}, {}});
    EXPECT_FALSE(unnamed.ok());

    const auto outside = store.save(*group, {QStringLiteral("Login"), {}, {}},
                                    root.filePath(QStringLiteral("elsewhere.snp")));
    EXPECT_FALSE(outside.ok());
    // Set after the first two attempts, so those fail because of their name or path and not
    // because of the keychain.
    keychain->failWith(KeychainError::Locked);
    const auto unsealed = store.save(*group, {QStringLiteral("Login"), {}, {}});
    ASSERT_FALSE(unsealed.ok());
    EXPECT_TRUE(unsealed.error().contains(QStringLiteral("not saved")))
        << unsealed.error().toStdString();

    // Hidden and System entries are included so that a leftover temporary file would be noticed
    // too.
    EXPECT_TRUE(QDir(folder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("elsewhere.snp"))));
}

// Every entry of the folder is tried; only regular files inside it that hold a project entry
// are listed, under any name, with fallbacks only for missing options.
TEST_F(SnippetStoreTest, TheListingSkipsWhatIsNotASnippetFileInTheFolder)
{
    SnippetStore store(folder());
    EXPECT_TRUE(store.list().isEmpty());
    EXPECT_TRUE(QFileInfo(folder()).isDir()) << "the folder is made when missing";

    auto named = std::make_shared<Project>();
    addStep(*named, QStringLiteral("a"));
    const auto saved = store.save(*named, {QStringLiteral("Named"), {}, {}});
    ASSERT_TRUE(saved.ok());
    // The content decides whether a file is listed, not its extension.
    ASSERT_TRUE(QFile::rename(saved.value().path, path(QStringLiteral("other-extension.txt"))));

    // A minimal project without any snippet options, used to reach the fallback texts and as the
    // valid base of several rejected files.
    const QByteArray bare = R"({"id":"x","options":{"holder":{},"flags":{},"storeEncrypted":true},)"
                            R"("configurations":[],"nodeEntries":[],"linkEntries":[]})";
    write(QStringLiteral("bare"), bare);
    write(QStringLiteral(".snp"), "{ not json");
    write(QStringLiteral("array.snp"), "[1, 2]");
    QByteArray deep = bare;
    // Puts 50000 nested arrays under an extra key, so the file differs from the listed "bare" only
    // by its depth.
    deep.replace(R"("options":)",
                 R"("x":)" + QByteArray(50000, '[') + QByteArray(50000, ']') + R"(,"options":)");
    write(QStringLiteral("deep.snp"), deep);
    QFile outside(root.filePath(QStringLiteral("outside.snp")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(bare);
    outside.close();
    // The target is a valid project, so its content gives no reason to skip the link.
    ASSERT_TRUE(QFile::link(outside.fileName(), path(QStringLiteral("link.snp"))));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here;
    // a store that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.snp"))).constData(), 0600), 0);
    QFile large(path(QStringLiteral("large.snp")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    large.write(bare);
    // One byte over the limit.
    ASSERT_TRUE(large.resize(SnippetStore::kMaximumFileBytes + 1));
    large.close();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("folder.snp")));

    const QList<SnippetInfo> items = store.list();
    // Nine entries are in the folder; only the renamed file and "bare" qualify.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(titles(items),
              (QStringList{QStringLiteral("File Snippet"), QStringLiteral("Named")}));
    for (const SnippetInfo &item : items) {
        if (item.fileName == QStringLiteral("bare")) {
            EXPECT_EQ(item.doc, QStringLiteral("File Snippet"));
            EXPECT_EQ(item.keywords, QStringLiteral("snippet"));
        } else {
            EXPECT_EQ(item.fileName, QStringLiteral("other-extension.txt"));
            // This file was saved with an empty description, so the option is present and the
            // fallback does not apply.
            EXPECT_EQ(item.doc, QString()) << "an empty description stays empty";
        }
    }
    // Loading by path does not pass through the listing, so it has to refuse these by itself.
    for (const char *name : {"link.snp", "fifo.snp", "large.snp", ".snp", "folder.snp"})
        EXPECT_FALSE(store.loadProject(path(QString::fromLatin1(name))).ok()) << name;
    // The path starts with the folder's name yet leads out of it to an existing, valid file, so
    // comparing prefixes would not be enough.
    EXPECT_FALSE(store.read(folder() + QStringLiteral("/../outside.snp")).ok());
    const auto deepProject = store.loadProject(path(QStringLiteral("deep.snp")));
    ASSERT_FALSE(deepProject.ok());
    EXPECT_EQ(deepProject.error(), "The file is nested too deeply (more than 512 levels).");
}

TEST_F(SnippetStoreTest, TheListingFollowsChangedAndRemovedFiles)
{
    SnippetStore store(folder());
    Project group;
    addStep(group, QStringLiteral("a"));
    const auto first = store.save(group, {QStringLiteral("Alpha"), {}, {}});
    const auto second = store.save(group, {QStringLiteral("Bravo"), {}, {}});
    ASSERT_TRUE(first.ok() && second.ok());
    // Saving without a path picks a new file each time, even for the same project.
    ASSERT_NE(first.value().path, second.value().path);
    EXPECT_EQ(titles(store.list()), (QStringList{"Alpha", "Bravo"}));

    // Same size, other content: the listing reads the file again.
    QFile file(first.value().path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Titles are stored in base64: "Alpha" is QWxwaGE= and "Charl" is Q2hhcmw=, eight characters
    // each, so the file size cannot reveal the change.
    bytes.replace("QWxwaGE=", "Q2hhcmw=");
    write(QFileInfo(first.value().path).fileName(), bytes);
    EXPECT_EQ(titles(store.list()), (QStringList{"Bravo", "Charl"}));

    ASSERT_TRUE(store.remove(second.value().path).ok());
    EXPECT_FALSE(QFile::exists(second.value().path));
    EXPECT_EQ(titles(store.list()), QStringList{"Charl"});
    // Removing a file that is already gone is reported as an error with a message, not as success.
    const auto again = store.remove(second.value().path);
    ASSERT_FALSE(again.ok());
    EXPECT_FALSE(again.error().isEmpty());
    EXPECT_FALSE(store.remove(root.filePath(QStringLiteral("x.snp"))).ok());
}

} // namespace
