/*
 * Runs file nodes against temporary folders and checks what they post, which files they leave on
 * disk and how they fail. FileBench holds a project with one file node and a feed on its first
 * port: choose() stores a sealed path with options, run() executes the node and turns the outcome
 * into one comparable string, and the accessors read what was posted. The document tests save,
 * reopen, copy and replace project files instead, to see where a sealed choice still resolves. The
 * installed keychain is shared by the whole process, so a test puts its own in place before it
 * seals a path.
 */
#include "nodes/data/FileNode.h"
#include "../../core/TestSecureValueCipher.h"
#include "../NodeTestSupport.h"
#include "documents/ChosenPath.h"
#include "documents/UlvoDocument.h"
#include "graph/Link.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/data/PathNode.h"
#include "platform/crypto/Hash.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/CollectionPayload.h"
#include "records/Configuration.h"
#include "records/FilePayload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Returns a marker for a file that cannot be opened, so a comparison tells a missing file from an
// empty one and shows which it was.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Truncates whatever was there, which the document tests use to replace a project file in place. A
// failed ASSERT leaves only this helper, not the calling test. The bytes are flushed when the
// QFile goes out of scope, so they can be read once the call returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The members are initialised in declaration order: the node needs the project, and the feed needs
// both. Moving project below either of them would use it before it exists.
struct FileBench
{
    QTemporaryDir folder;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<FileNode> node = addNode<FileNode>(*project);
    std::shared_ptr<FeedNode> feed = feedInto(*project, node->ports().at(0));

    // The body runs after the members are built and before a test can call choose(), so the
    // in-memory keychain is in place by the time the bench seals a path.
    FileBench() { Keychain::install(std::make_shared<InMemoryKeychain>()); }

    // Builds the settings from nothing each time, so options from an earlier call are dropped. A
    // test that wants to keep a file name and add overwriting has to pass both again.
    void choose(FileMode mode, const QString &path, const QMap<QString, QString> &options = {})
    {
        FilePropertyWrapper settings(mode);
        // The record is sealed for the bench's own project and for the mode given above, which is
        // why a test needing a foreign or mismatched record has to set bookmarkData itself.
        settings.storeBookmark(path, *project);
        // The map runs from key to value, while setString takes the value first and the key
        // second.
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            settings.options->setString(it.value(), it.key());
        node->fileProperty()->setValue(settings);
    }
    // "ok" with what was posted, or "<level>: <message>" of the thrown error.
    QString run(std::shared_ptr<const PayloadType> input = {})
    {
        // Input left from an earlier run would otherwise still be on the bus. Clearing it lets
        // run() without an argument really test a node that has no input.
        project->messageBus().clear();
        if (input)
            feed->post(*project, input);
        try {
            posted = node->execute(*project, nullptr).messages;
            return QStringLiteral("ok");
        } catch (const NodeError &error) {
            // When execute throws, the assignment above never happens, so the messages of the
            // previous run would still be here for the accessors to find.
            posted.clear();
            return QStringLiteral("%1: %2").arg(int(error.level)).arg(error.message);
        }
    }
    // Looks at the first message. QList::value gives a default message when the list is too short,
    // so after a failed run, or with a payload of another type, the result is an empty File and
    // not a crash.
    File postedFile() const
    {
        const auto payload = std::dynamic_pointer_cast<const FilePayload>(posted.value(0).payload);
        return payload ? payload->data() : File{};
    }
    // Gives the keys of the second message in their posted order. The values are left out because
    // size and modification time depend on the file at hand.
    QStringList postedFacts() const
    {
        QStringList keys;
        if (const auto facts =
                std::dynamic_pointer_cast<const CollectionPayload>(posted.value(1).payload)) {
            for (const auto &row : facts->data().elements)
                keys.append(row->key());
        }
        return keys;
    }

    // Messages of the last successful run; empty after a failed one.
    QList<Message> posted;
};

// Builds the same "<level>: <message>" string that run() returns for a thrown error, so the two
// formats must be changed together.
QString failed(ErrorLevel level, const QString &message)
{
    return QStringLiteral("%1: %2").arg(int(level)).arg(message);
}

std::shared_ptr<DocumentPayload> text(const QString &body)
{
    return std::make_shared<DocumentPayload>(textDocument(body));
}

} // namespace

TEST(FileNodeTest, ReadHandsOnTheChosenFileAndItsFacts)
{
    FileBench bench;
    // The space and the accented letter would show up as percent escapes if the path were taken
    // from an encoded URL, and the comparisons below would fail.
    const QString path = bench.folder.filePath("a b é.txt");
    writeFile(path, "hello");
    bench.choose(FileMode::Read, path);
    EXPECT_EQ(bench.run(), "ok");
    // The accessors rely on this order: the file comes first, its facts second.
    ASSERT_EQ(bench.posted.size(), 2);
    EXPECT_EQ(bench.postedFile().filename, "a b é.txt");
    EXPECT_EQ(bench.postedFile().key, "file");
    EXPECT_EQ(bench.postedFile().path(), path);
    EXPECT_EQ(bench.postedFacts(),
              QStringList({"path", "mime-type", "size", "size-in-bytes", "last-updated"}));

    bench.choose(FileMode::Read, path, {{FilePropertyWrapper::formKeyKey, ""}});
    EXPECT_EQ(bench.run(), "ok");
    EXPECT_EQ(bench.postedFile().key, "");

    // A folder that exists gives a warning, while a path that does not exist is fatal, so the two
    // cases cannot share an expected string.
    bench.choose(FileMode::Read, bench.folder.path());
    EXPECT_EQ(bench.run(), failed(ErrorLevel::Warning,
                                  "The specified path: " + bench.folder.path() + " is not a file"));
    bench.choose(FileMode::Read, bench.folder.filePath("gone"));
    EXPECT_TRUE(
        bench.run().startsWith(failed(ErrorLevel::Fatal, "Could not read file at: file://")));
}

// A choice holds only where it was made: a record from another machine, a record for the other
// mode or for a client certificate, one from another project, and a plain path all read as no
// choice here, and the run says to choose again.
TEST(FileNodeTest, ChoicesMadeElsewhereAreRefused)
{
    FileBench bench;
    const QString path = bench.folder.filePath("secret.txt");
    writeFile(path, "x");

    // The record has a path and a mac, but the mac is made with a fixed key of 32 'k' bytes, which
    // plays the part of another machine's key. It covers the purpose, the untitled project's
    // transient id and the path. The NUL between them is added as a char, because a "\0" literal
    // would append nothing.
    OrderedJson foreign = OrderedJson::object();
    foreign["path"] = toStdString(path);
    foreign["mac"] =
        hmac(HashAlgorithm::Sha256, QByteArray(32, 'k'),
             QByteArray("read") + '\0' + "untitled:" + bench.project->transientId().toUtf8() +
                 '\0' + path.toUtf8())
            .bytes.toBase64()
            .toStdString();
    const QByteArray forged = compactJson(foreign);
    const auto sealedForWrite =
        ChosenPath::seal(bench.folder.path(), ChosenPath::Purpose::Write, *bench.project);
    const auto sealedForCertificate =
        ChosenPath::seal(path, ChosenPath::Purpose::ClientCertificate, *bench.project);
    // An empty optional would turn its case into "nothing chosen" and hide what is being tested,
    // so the seals must have succeeded before the table uses them.
    ASSERT_TRUE(sealedForWrite && sealedForCertificate);
    // A node copied from another project of the same user on the same machine.
    const Project otherProject;
    const auto otherRead = ChosenPath::seal(path, ChosenPath::Purpose::Read, otherProject);
    const auto otherWrite =
        ChosenPath::seal(bench.folder.path(), ChosenPath::Purpose::Write, otherProject);
    ASSERT_TRUE(otherRead && otherWrite);

    // A case sets a bookmark, a plain URL or neither; neither means that nothing was chosen. The
    // expected text is the whole string returned by run().
    struct Case
    {
        const char *name;
        FileMode mode;
        std::optional<QByteArray> bookmark;
        std::optional<QUrl> url;
        QString expected;
    };
    const QString chooseFile = failed(
        ErrorLevel::Warning, "The file was chosen for this project somewhere else (the project "
                             "file was copied, moved, received or changed outside Ulvo): choose "
                             "it again");
    // The same refusal is fatal for writing and only a warning for reading.
    const QString chooseFolder = failed(
        ErrorLevel::Fatal, "The folder was chosen for this project somewhere else (the project "
                           "file was copied, moved, received or changed outside Ulvo): choose it "
                           "again");
    const Case cases[] = {
        {"another machine, read", FileMode::Read, forged, {}, chooseFile},
        {"another machine, write", FileMode::Write, forged, {}, chooseFolder},
        {"chosen for writing, used for reading", FileMode::Read, sealedForWrite, {}, chooseFile},
        {"chosen as a certificate", FileMode::Read, sealedForCertificate, {}, chooseFile},
        {"another project, read", FileMode::Read, otherRead, {}, chooseFile},
        {"another project, write", FileMode::Write, otherWrite, {}, chooseFolder},
        {"plain stored path, read", FileMode::Read, {}, QUrl::fromLocalFile(path), chooseFile},
        {"plain stored path, write",
         FileMode::Write,
         {},
         QUrl::fromLocalFile(bench.folder.path() + "/"),
         chooseFolder},
        {"nothing chosen, read",
         FileMode::Read,
         {},
         {},
         failed(ErrorLevel::Warning, "No file was selected")},
        {"nothing chosen, write",
         FileMode::Write,
         {},
         {},
         failed(ErrorLevel::Fatal, "Target directory not specified or inaccessible")},
        {"garbage", FileMode::Read, QByteArray("not a record"), {}, chooseFile},
    };
    for (const Case &c : cases) {
        // The settings are filled by hand because choose() would seal a fresh, valid record for
        // this project.
        FilePropertyWrapper settings(c.mode, c.url);
        settings.bookmarkData = c.bookmark;
        bench.node->fileProperty()->setValue(settings);
        // Input is posted in the reading cases too, so one loop serves both modes and a writing
        // case cannot fail merely because it has nothing to write.
        EXPECT_EQ(bench.run(text("payload")), c.expected) << c.name;
    }
    // The refused writes were aimed at this folder, so finding only the file made at the start
    // shows that none of them got through.
    EXPECT_EQ(QDir(bench.folder.path()).entryList(QDir::Files), QStringList{"secret.txt"});
}

// A choice is bound to where the document is, never to anything the file carries: it holds in the
// untitled document, after Save and Save As, and in the file reopened where it was saved. A copy
// of the file (one sent away and back, with the same project id and any change) and a moved file
// ask for it again.
TEST(FileNodeTest, ChoicesHoldWhereTheDocumentIsAndNowhereElse)
{
    registerDataNodeKinds();
    InstalledTestCipher cipher;
    Keychain::install(std::make_shared<InMemoryKeychain>());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath("data.txt");
    writeFile(chosen, "data");
    // Gives the last file node in the document, or null if it has none; the documents here hold
    // one.
    const auto fileNode = [](const UlvoDocument &document) {
        std::shared_ptr<FileNode> found;
        for (const auto &node : document.content()->nodes()) {
            if (auto file = std::dynamic_pointer_cast<FileNode>(node))
                found = file;
        }
        return found;
    };
    // Resolves the record against the project of the document it sits in. A refused choice comes
    // back as an empty optional.
    const auto chosenIn = [&](const UlvoDocument &document) {
        return fileNode(document)->fileProperty()->value().resolvedPath(*document.content());
    };
    // ASSERT cannot be used in a lambda that returns a value, so a failed open is recorded with
    // EXPECT and handed back as null, which the callers then assert on.
    const auto reopened = [](const QString &path) {
        auto opened = UlvoDocument::open(path, std::nullopt);
        EXPECT_TRUE(opened.ok());
        return opened ? std::move(opened).value() : nullptr;
    };

    UlvoDocument untitled;
    auto node = addNode<FileNode>(*untitled.content());
    FilePropertyWrapper settings(FileMode::Read);
    settings.storeBookmark(chosen, *untitled.content());
    node->fileProperty()->setValue(settings);
    EXPECT_EQ(chosenIn(untitled), chosen);

    const QString saved = folder.filePath("project.ulvo");
    ASSERT_TRUE(untitled.save(saved).ok());
    // Saving moves the document from untitled to a path, so a record bound to the old place has to
    // be renewed in memory as well as in the file.
    EXPECT_EQ(chosenIn(untitled), chosen) << "the open document keeps its choice";
    const auto opened = reopened(saved);
    ASSERT_TRUE(opened);
    EXPECT_EQ(chosenIn(*opened), chosen);

    ASSERT_TRUE(QDir(folder.path()).mkdir("elsewhere"));
    // Both the folder and the file name change, so the choice cannot be holding because one of
    // them stayed the same.
    const QString savedAs = folder.filePath("elsewhere/renamed.ulvo");
    ASSERT_TRUE(opened->save(savedAs).ok());
    const auto openedAgain = reopened(savedAs);
    ASSERT_TRUE(openedAgain);
    EXPECT_EQ(chosenIn(*openedAgain), chosen);

    const QString copy = folder.filePath("received.ulvo");
    // Save As wrote a second file and left the first where it was, so one can be copied and the
    // other renamed.
    ASSERT_TRUE(QFile::copy(saved, copy));
    const QString moved = folder.filePath("elsewhere/moved.ulvo");
    ASSERT_TRUE(QFile::rename(savedAs, moved));
    for (const QString &elsewhere : {copy, moved}) {
        SCOPED_TRACE(elsewhere.toStdString());
        const auto foreign = reopened(elsewhere);
        ASSERT_TRUE(foreign);
        // The project id is the same in both, so the refusal that follows cannot come from a
        // changed id.
        EXPECT_EQ(foreign->content()->id(), opened->content()->id());
        EXPECT_FALSE(chosenIn(*foreign));
        foreign->content()->messageBus().clear();
        try {
            (void)fileNode(*foreign)->execute(*foreign->content(), nullptr);
            ADD_FAILURE() << "the copied choice was used";
        } catch (const NodeError &error) {
            // Other failures throw NodeError too; the wording shows that it was the choice that
            // was refused.
            EXPECT_TRUE(error.message.contains("choose it again")) << error.message.toStdString();
        }
    }
}

// A project file replaced at its own path by anything but the application (a pull, a synced
// folder, a copy saved over it) asks for its choices again, even once the application has saved
// it, until they are chosen anew; what the application itself wrote never asks.
TEST(FileNodeTest, AProjectReplacedAtItsPathAsksForItsChoicesAgain)
{
    registerDataNodeKinds();
    InstalledTestCipher cipher;
    Keychain::install(std::make_shared<InMemoryKeychain>());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString chosen = folder.filePath("data.txt");
    writeFile(chosen, "data");
    const QString path = folder.filePath("project.ulvo");
    const auto fileNode = [](const UlvoDocument &document) {
        std::shared_ptr<FileNode> found;
        for (const auto &node : document.content()->nodes()) {
            if (auto file = std::dynamic_pointer_cast<FileNode>(node))
                found = file;
        }
        return found;
    };
    // Seals against the document as it is now, so it has to be called on the opened document and
    // before that document is saved.
    const auto choose = [&](UlvoDocument &document) {
        FilePropertyWrapper settings(FileMode::Read);
        settings.storeBookmark(chosen, *document.content());
        fileNode(document)->fileProperty()->setValue(settings);
    };
    // Whether the choice holds in the file at `path` opened again.
    const auto holdsOnOpen = [&] {
        auto opened = UlvoDocument::open(path, std::nullopt);
        EXPECT_TRUE(opened.ok());
        // A refused choice is an empty optional, which never equals the path, so it gives false
        // here just as a wrong path would.
        return opened && fileNode(*opened.value())
                                 ->fileProperty()
                                 ->value()
                                 .resolvedPath(*opened.value()->content()) == chosen;
    };

    UlvoDocument untitled;
    addNode<FileNode>(*untitled.content());
    choose(untitled);
    ASSERT_TRUE(untitled.save(path).ok());
    // Kept for the last step, which puts these earlier bytes back.
    const QByteArray written = readFile(path);
    EXPECT_TRUE(holdsOnOpen());
    // Saved again in place (an autosave), encrypted or not, it still holds.
    untitled.content()->options()->setValue("Saved again", "project.options.title");
    ASSERT_TRUE(untitled.save().ok());
    EXPECT_TRUE(holdsOnOpen());
    ASSERT_TRUE(untitled.setFullEncryption(true).ok());
    EXPECT_TRUE(holdsOnOpen());

    // An edited copy written over it: the same project, the same choice record.
    auto copy = UlvoDocument::open(path, std::nullopt);
    ASSERT_TRUE(copy.ok());
    copy.value()->content()->options()->setValue("Edited elsewhere", "project.options.title");
    // The bytes are taken from the document and written with plain file access, so the
    // application's own save to this path is not involved.
    const QByteArray edited = copy.value()->dataOfType().value();
    writeFile(path, edited);
    EXPECT_FALSE(holdsOnOpen());
    // The second call checks that merely opening the replaced file did not make its contents
    // accepted.
    EXPECT_FALSE(holdsOnOpen()) << "asked again at every open";
    // Saved by the application as it opened, the choice still asks.
    {
        // The block closes this document before the file is opened again, so the check sees only
        // what was saved.
        auto opened = UlvoDocument::open(path, std::nullopt);
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(opened.value()->save().ok());
    }
    EXPECT_FALSE(holdsOnOpen());
    // Chosen again and saved, it holds.
    {
        auto opened = UlvoDocument::open(path, std::nullopt);
        ASSERT_TRUE(opened.ok());
        choose(*opened.value());
        ASSERT_TRUE(opened.value()->save().ok());
    }
    EXPECT_TRUE(holdsOnOpen());
    // Bytes the application wrote there before, put back (a checkout of the commit it saved),
    // are not its latest: they ask too.
    writeFile(path, written);
    EXPECT_FALSE(holdsOnOpen());
}

TEST(FileNodeTest, WithoutAKeychainChoicesHoldForTheSession)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    // The failure is set before the keychain is installed, so sealing and opening never meet a
    // working one. The record must still open for the same project object.
    keychain->failWith(KeychainError::NoService);
    Keychain::install(keychain);
    const Project project;
    const auto record = ChosenPath::seal("/tmp/x", ChosenPath::Purpose::Read, project);
    ASSERT_TRUE(record);
    EXPECT_EQ(ChosenPath::open(*record, ChosenPath::Purpose::Read, project), "/tmp/x");
}

TEST(FileNodeTest, WriteNamesAndOverwrites)
{
    FileBench bench;
    const QString dir = bench.folder.path();
    // No file name is given, so the node has to suggest one.
    bench.choose(FileMode::Write, dir);

    // A suggested name is kept, so the next run finds its file there.
    EXPECT_EQ(bench.run(text("one")), "ok");
    // The settings are read back from the node because run() itself stored the suggested name
    // there.
    const auto kept =
        bench.node->fileProperty()->value().options->stringValue(FilePropertyWrapper::filenameKey);
    ASSERT_TRUE(kept && kept->endsWith(".txt"));
    EXPECT_EQ(readFile(QDir(dir).filePath(*kept)), "one");
    EXPECT_EQ(bench.postedFile().path(), QDir(dir).filePath(*kept));
    EXPECT_EQ(bench.postedFacts().size(), 5);
    // The kept name now points to an existing file and overwriting is off, so the second run must
    // refuse and leave the first content alone.
    EXPECT_EQ(bench.run(text("two")),
              failed(ErrorLevel::Warning, "File not written (already exists)"));
    EXPECT_EQ(readFile(QDir(dir).filePath(*kept)), "one");

    bench.choose(FileMode::Write, dir,
                 {{FilePropertyWrapper::filenameKey, *kept},
                  {FilePropertyWrapper::overwriteExistingKey, "1"}});
    EXPECT_EQ(bench.run(text("three")), "ok");
    EXPECT_EQ(readFile(QDir(dir).filePath(*kept)), "three");

    // A template is resolved for the write and stays a template in the project.
    bench.project->setConfigurations({std::make_shared<Configuration>("c1", std::nullopt, true, [] {
        QvCollection env;
        env.elements = {std::make_shared<QvCollectionElement>("token", "s3cr3t", QString())};
        return env;
    }())});
    // The first placeholder has a matching element in the active configuration and is replaced by
    // its value. The second has none and stays in the file name exactly as typed.
    const QString templated = "{{env.token}}-{{env.missing}}.json";
    bench.choose(FileMode::Write, dir, {{FilePropertyWrapper::filenameKey, templated}});
    EXPECT_EQ(bench.run(text("{}")), "ok");
    EXPECT_EQ(readFile(QDir(dir).filePath("s3cr3t-{{env.missing}}.json")), "{}");
    EXPECT_EQ(
        bench.node->fileProperty()->value().options->stringValue(FilePropertyWrapper::filenameKey),
        templated);

    // The file from the run above exists and overwriting is off, yet the message is about the
    // input: a missing input is reported before an existing file.
    EXPECT_EQ(bench.run(), failed(ErrorLevel::Warning, "No input, nothing to write"));
    const QString file = QDir(dir).filePath(*kept);
    bench.choose(FileMode::Write, file);
    EXPECT_EQ(bench.run(text("x")),
              failed(ErrorLevel::Fatal, "The specified path " + file + " is not a directory"));
}

// New files get what the user's umask allows a saved file; a replaced one keeps its mode.
TEST(FileNodeTest, WrittenFilesFollowTheUmask)
{
    FileBench bench;
    const QString dir = bench.folder.path();
    // A new file should get 0666 with the umask bits removed. With 027, 0666 loses group write and
    // everything for others, which leaves 0640.
    const struct
    {
        mode_t umask;
        const char *name;
        mode_t expected;
    } cases[] = {{022, "a", 0644}, {027, "b", 0640}, {002, "c", 0664}, {077, "d", 0600}};
    for (const auto &c : cases) {
        bench.choose(FileMode::Write, dir, {{FilePropertyWrapper::filenameKey, c.name}});
        // The umask belongs to the whole process. It is set only around the run and restored
        // before the ASSERT below can leave the test, or later tests would create files under it.
        const mode_t previous = ::umask(c.umask);
        const QString result = bench.run(text("x"));
        ::umask(previous);
        ASSERT_EQ(result, "ok") << c.name;
        // The struct keyword is needed because stat is also the name of a function.
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(QDir(dir).filePath(c.name)).constData(), &info), 0);
        // The mask drops the file type bits, which st_mode holds along with the permissions.
        EXPECT_EQ(info.st_mode & 07777, c.expected) << c.name;
    }

    // None of the umasks above yields 0604, so finding it after the overwrite shows that the mode
    // was carried over from the replaced file and not worked out anew.
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(dir).filePath("a")).constData(), 0604), 0);
    bench.choose(FileMode::Write, dir,
                 {{FilePropertyWrapper::filenameKey, "a"},
                  {FilePropertyWrapper::overwriteExistingKey, "1"}});
    ASSERT_EQ(bench.run(text("y")), "ok");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(QDir(dir).filePath("a")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST(FileNodeTest, WriteRefusesNamesAndTargetsOutsideTheFolder)
{
    FileBench bench;
    QTemporaryDir outside;
    const QString dir = bench.folder.path();
    writeFile(outside.filePath("victim"), "keep");
    // The link has a harmless name inside the folder but points to a file outside it, so checking
    // the name alone would not stop a write through it.
    QFile::link(outside.filePath("victim"), QDir(dir).filePath("link"));
    QDir(dir).mkdir("sub");
    writeFile(QDir(dir).filePath("sub/inner"), "inner");

    struct Case
    {
        QString name;
        const char *expectedPrefix;
    };
    // The names cover a parent path, a nested path, the two special directory entries, a symbolic
    // link and an existing directory. The embedded NUL matters because a C call would stop there
    // and create a file called "a".
    const Case cases[] = {
        {"../escape", "Error writing to file: "},
        {"sub/x", "Error writing to file: "},
        {"..", "Error writing to file: "},
        {".", "Error writing to file: "},
        {QStringLiteral("a") + QChar(0) + "b", "Error writing to file: "},
        {"link", "Error writing to file: "},
        {"sub", "Error writing to file: "},
    };
    for (const Case &c : cases) {
        // Overwriting is switched on so that the link and the directory are refused for what they
        // are, not because something of that name already exists.
        bench.choose(FileMode::Write, dir,
                     {{FilePropertyWrapper::filenameKey, c.name},
                      {FilePropertyWrapper::overwriteExistingKey, "1"}});
        EXPECT_TRUE(bench.run(text("bad"))
                        .startsWith(failed(ErrorLevel::Error, QString::fromUtf8(c.expectedPrefix))))
            << c.name.toStdString();
    }
    EXPECT_EQ(readFile(outside.filePath("victim")), "keep");
    // Replacing the link with a regular file would leave the victim intact, so the link itself is
    // checked too.
    EXPECT_TRUE(QFileInfo(QDir(dir).filePath("link")).isSymLink());
    EXPECT_EQ(readFile(QDir(dir).filePath("sub/inner")), "inner");
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath("escape")));
    // Both temporary folders are created in the same parent, so this is also the place where
    // "../escape" would land from the bench's folder.
    EXPECT_FALSE(QFile::exists(outside.filePath("../escape")));
    // Hidden entries are counted as well, so a leftover temporary file would show up. Only the
    // link and the subfolder may remain.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              2);
}

TEST(FileNodeTest, KindsWithoutAFileFormArePostedNothing)
{
    FileBench bench;
    bench.choose(FileMode::Write, bench.folder.path(),
                 {{FilePropertyWrapper::filenameKey, "rows.txt"}});
    EXPECT_EQ(bench.run(std::make_shared<CollectionPayload>(QvCollection{})),
              failed(ErrorLevel::Warning, "This kind of input cannot be written to a file"));
    // The refusal has to come before the target is created, or an empty file would be left behind.
    EXPECT_FALSE(QFile::exists(bench.folder.filePath("rows.txt")));
}

TEST(FileNodeTest, RemapAndCompletion)
{
    FileBench bench;
    bench.choose(FileMode::Write, bench.folder.path(),
                 {{FilePropertyWrapper::filenameKey, "{{abc123.Meta.path}}{{abc123}}"}});
    // Only the placeholder with a property after the id is rewritten. The bare {{abc123}} stays as
    // it is, although it holds the same id.
    bench.node->remapNodeIds({{"abc123", "xyz789"}});
    EXPECT_EQ(
        bench.node->fileProperty()->value().options->stringValue(FilePropertyWrapper::filenameKey),
        "{{xyz789.Meta.path}}{{abc123}}");

    auto reader = addNode<PathNode>(*bench.project);
    const auto link = Link::make(bench.node->ports().at(3), reader->ports().at(1));
    ASSERT_TRUE(link.ok());
    QStringList values;
    // Each entry starts with the id of the node that offers it. Reading and writing post five
    // facts, but size-in-bytes is not offered here, so the list has four entries.
    for (const auto &entry : bench.node->completionEntries(*link.value()))
        values.append(entry.value);
    const QString id = bench.node->id();
    EXPECT_EQ(values, QStringList({id + ".Meta.path", id + ".Meta.mime-type", id + ".Meta.size",
                                   id + ".Meta.last-updated"}));
}

// The stored settings read back whole; the choice, bound to the untitled project in memory, holds
// only there (the document keeps it by sealing it again where it saves the file).
TEST(FileNodeTest, SettingsSurviveTheProjectFile)
{
    registerDataNodeKinds();
    InstalledTestCipher cipher;
    FileBench bench;
    bench.choose(FileMode::Write, bench.folder.path(), {{FilePropertyWrapper::filenameKey, "x"}});
    const auto restored = roundTrip(*bench.project);
    ASSERT_TRUE(restored);
    std::shared_ptr<FileNode> node;
    for (const auto &candidate : restored->nodes()) {
        if (auto file = std::dynamic_pointer_cast<FileNode>(candidate))
            node = file;
    }
    ASSERT_TRUE(node);
    const FilePropertyWrapper settings = node->fileProperty()->value();
    EXPECT_EQ(settings.mode, FileMode::Write);
    EXPECT_EQ(settings.options->stringValue(FilePropertyWrapper::filenameKey), "x");
    // The record comes back byte for byte, so the two different results below depend only on the
    // project it is resolved against.
    EXPECT_EQ(settings.bookmarkData, bench.node->fileProperty()->value().bookmarkData);
    // The resolved path is in cleaned form, so the folder path is cleaned before the two are
    // compared.
    EXPECT_EQ(settings.resolvedPath(*bench.project), QDir::cleanPath(bench.folder.path()));
    EXPECT_FALSE(settings.resolvedPath(*restored));
    // The path is stored only inside the sealed record, with no plain URL beside it.
    EXPECT_FALSE(settings.url);
}
