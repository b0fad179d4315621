// Bringing open documents back after the application ended without closing them: the store's
// instance folders and locks, the offer at the next start, and the real program killed with
// SIGKILL and started again.
#include "SessionTestSupport.h"

#include "app/AppDelegate.h"
#include "app/DocumentRecovery.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Project.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

#include <sys/stat.h>

namespace ulvo::test {
namespace {

unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
}

// A plain project file whose title says which one it is.
QByteArray projectBytes(const QString &title)
{
    Project project;
    project.options()->setValue(title.toUtf8(), QStringLiteral("project.options.title"));
    auto container = UlvoDocumentFormat::makeContainer(project, false);
    EXPECT_TRUE(container);
    auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
    EXPECT_TRUE(bytes);
    return bytes ? bytes.value() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

DocumentRecovery::Entry entry(const QString &id, const QString &filePath,
                              const QString &untitledName, qint64 opened)
{
    DocumentRecovery::Entry made;
    made.id = id;
    made.filePath = filePath;
    made.untitledName = untitledName;
    made.opened = opened;
    return made;
}

QStringList entriesOf(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

TEST(DocumentRecoveryTest, ALiveInstanceKeepsItsEntriesAndALeftOneIsAdoptedOnce)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Recovery"));
    const DocumentRecovery::Entry untitled =
        entry(DocumentRecovery::newEntryId(), {}, QStringLiteral("weather"), 2);
    const DocumentRecovery::Entry saved =
        entry(DocumentRecovery::newEntryId(), QStringLiteral("/tmp/a.ulvo"), {}, 1);
    auto first = std::make_unique<DocumentRecovery>(folder);
    ASSERT_TRUE(first->claim());
    ASSERT_TRUE(first->record(untitled));
    ASSERT_TRUE(first->keepState(untitled.id, "state bytes"));
    ASSERT_TRUE(first->record(saved));
    // Only the store's own names: an id never names a path.
    EXPECT_FALSE(first->record(entry(QStringLiteral("../escape"), {}, {}, 0)));
    EXPECT_FALSE(first->keepState(QStringLiteral("../escape"), "x"));

    // Private to the user, like the documents they are.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(first->instanceFolder()), 0700u);
    for (const QString &name : QDir(first->instanceFolder()).entryList(QDir::Files))
        EXPECT_EQ(modeOf(QDir(first->instanceFolder()).filePath(name)), 0600u)
            << name.toStdString();

    // A second instance leaves a running one alone.
    DocumentRecovery second(folder);
    ASSERT_TRUE(second.claim());
    EXPECT_TRUE(second.adoptLeftBehind().isEmpty());

    // The first ends without closing its documents: its entries go to the next that looks,
    // oldest first, with their states.
    const QString left = first->instanceFolder();
    first.reset();
    EXPECT_TRUE(QDir(left).exists());
    const QList<DocumentRecovery::Entry> adopted = second.adoptLeftBehind();
    ASSERT_EQ(adopted.size(), 2);
    EXPECT_EQ(adopted[0].id, saved.id);
    EXPECT_EQ(adopted[0].filePath, saved.filePath);
    EXPECT_EQ(adopted[1].id, untitled.id);
    EXPECT_EQ(adopted[1].untitledName, QStringLiteral("weather"));
    EXPECT_EQ(second.state(untitled.id), QByteArray("state bytes"));
    EXPECT_FALSE(QDir(left).exists());
    EXPECT_FALSE(QFile::exists(left + QStringLiteral(".lock")));
    EXPECT_TRUE(second.adoptLeftBehind().isEmpty());

    // Closing every document and ending cleanly leaves nothing behind.
    second.remove(saved.id);
    second.remove(untitled.id);
    second.release();
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

class DocumentRecoveryStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::install(keychain);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
        path = folder.filePath(QStringLiteral("saved.ulvo"));
        writeBytes(path, projectBytes(QStringLiteral("Saved Project")));
    }
    void TearDown() override
    {
        delegate.reset();
        qputenv("XDG_DATA_HOME", previousDataHome);
        SecureValueCipher::install(nullptr);
        Keychain::install(nullptr);
    }

    // What an instance leaves when it ends without closing: the saved project and an untitled
    // document it had open.
    void leaveBehind()
    {
        DocumentRecovery left;
        ASSERT_TRUE(left.claim());
        ASSERT_TRUE(left.record(entry(DocumentRecovery::newEntryId(), path, {}, 1)));
        const QString untitled = DocumentRecovery::newEntryId();
        ASSERT_TRUE(left.record(entry(untitled, {}, QStringLiteral("weather"), 2)));
        ASSERT_TRUE(left.keepState(untitled, projectBytes(QStringLiteral("Untitled Work"))));
    }

    void start()
    {
        delegate = std::make_unique<AppDelegate>(folder.filePath(QStringLiteral("examples")),
                                                 folder.filePath(QStringLiteral("snippets")));
        delegate->applicationDidFinishLaunching();
    }

    QStringList titles() const
    {
        QStringList shown;
        for (MainWindowController *window : delegate->windows())
            shown.append(window->windowTitle());
        shown.sort();
        return shown;
    }

    QMessageBox *offer() const
    {
        return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    QTemporaryDir folder;
    QByteArray previousDataHome;
    QString path;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(DocumentRecoveryStartTest, TheSavedProjectReopensAndTheUntitledOneIsOffered)
{
    struct Case
    {
        const char *button;
        QStringList windows;
        // Whether the untitled document is offered again at the start after.
        bool offeredAgain;
    };
    const Case cases[] = {
        {"reopenButton",
         {QStringLiteral("Saved Project[*]"), QStringLiteral("Untitled Work[*]")},
         false},
        {"notNowButton", {QStringLiteral("Saved Project[*]")}, true},
        {"discardButton", {QStringLiteral("Saved Project[*]")}, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.button);
        ASSERT_NO_FATAL_FAILURE(leaveBehind());
        start();
        QTRY_VERIFY(offer() && offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
        EXPECT_TRUE(offer()->text().contains(QStringLiteral("“weather”")));
        // The project file is open behind the offer, and no empty Untitled besides.
        EXPECT_EQ(titles(), QStringList{QStringLiteral("Saved Project[*]")});
        if (row.offeredAgain)
            grabToScreens(offer(), QStringLiteral("app-recover-documents"));
        QTest::mouseClick(offer()->findChild<QPushButton *>(QLatin1String(row.button)),
                          Qt::LeftButton);
        QTRY_VERIFY(!offer());
        EXPECT_EQ(titles(), row.windows);
        if (row.windows.size() == 2) {
            DocumentSession *reopened = delegate->documents().last();
            EXPECT_TRUE(reopened->document().filePath().isEmpty());
            // Nobody saved it: closing asks.
            EXPECT_TRUE(reopened->document().isDocumentEdited());
            whenModal([](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->objectName(), QStringLiteral("saveChangesAlert"));
                box->button(QMessageBox::Cancel)->click();
            });
            EXPECT_FALSE(reopened->window()->close());
        }

        // A clean end: what was answered stays answered.
        delegate.reset();
        start();
        if (row.offeredAgain) {
            QTRY_VERIFY(offer() != nullptr);
            offer()->findChild<QPushButton *>(QStringLiteral("discardButton"))->click();
        }
        QTRY_COMPARE(delegate->windows().size(), 1);
        EXPECT_EQ(titles(), QStringList{QStringLiteral("Untitled[*]")});
        EXPECT_EQ(offer(), nullptr);
        delegate.reset();
        EXPECT_TRUE(QDir(DocumentRecovery::defaultRoot())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

// A project file, a kept state or a note nested 50,000 deep once overflowed the stack at the
// start after a crash: each is now refused with the reason, the files stay as they are and the
// application goes on.
TEST_F(DocumentRecoveryStartTest, WhatIsNestedTooDeeplyIsRefusedAndKept)
{
    const QByteArray deep = QByteArray(50000, '[') + QByteArray(50000, ']');
    QByteArray deepProject = projectBytes(QStringLiteral("Deep"));
    ASSERT_TRUE(deepProject.contains("\"data\" : {"));
    deepProject.replace("\"data\" : {", "\"data\" : {\"x\" : " + deep + ",");
    writeBytes(path, deepProject);
    const QString untitled = DocumentRecovery::newEntryId();
    {
        DocumentRecovery left;
        ASSERT_TRUE(left.claim());
        ASSERT_TRUE(left.record(entry(DocumentRecovery::newEntryId(), path, {}, 1)));
        ASSERT_TRUE(left.record(entry(untitled, {}, QStringLiteral("weather"), 2)));
        ASSERT_TRUE(left.keepState(untitled, deepProject));
        ASSERT_NO_FATAL_FAILURE(
            writeBytes(QDir(left.instanceFolder())
                           .filePath(DocumentRecovery::newEntryId() + QStringLiteral(".json")),
                       "{\"path\":" + deep + ",\"untitledName\":\"note\"}"));
    }

    // The documents come back once the start's events run; the project file's alert is first.
    start();
    QString openFailure;
    whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->objectName(), QStringLiteral("openFailedAlert"));
        openFailure = box->informativeText();
        box->accept();
    });
    QTRY_VERIFY(!openFailure.isEmpty());
    EXPECT_TRUE(openFailure.contains(QStringLiteral("nested too deeply (more than 512 levels)")))
        << openFailure.toStdString();
    QTRY_VERIFY(offer() && offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
    EXPECT_TRUE(offer()->text().contains(QStringLiteral("“weather”")));
    EXPECT_FALSE(offer()->text().contains(QStringLiteral("note"))) << "the deep note is no entry";
    offer()->findChild<QPushButton *>(QStringLiteral("reopenButton"))->click();
    const auto failed = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->objectName() == QStringLiteral("recoverFailedAlert"))
                return qobject_cast<QMessageBox *>(widget);
        }
        return static_cast<QMessageBox *>(nullptr);
    };
    QTRY_VERIFY(failed());
    EXPECT_TRUE(failed()->informativeText().contains(
        QStringLiteral("“weather”: The project file is damaged: The given data is nested too "
                       "deeply (more than 512 levels).")));
    failed()->accept();
    QTRY_VERIFY(!failed());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Untitled[*]")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), deepProject);

    // The state is offered again at the next start, as it was kept.
    delegate.reset();
    start();
    QTRY_VERIFY(offer() && offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
    offer()->findChild<QPushButton *>(QStringLiteral("discardButton"))->click();
    QTRY_VERIFY(!offer());
}

// The program itself, offscreen with folders of its own, is given a saved project and an
// untitled copy of an example, killed with SIGKILL and started again.
TEST(DocumentRecoveryProcessTest, WorkComesBackAfterTheProgramIsKilled)
{
    QTemporaryDir scratch;
    for (const char *name : {"home", "data", "config", "cache", "runtime"})
        ASSERT_TRUE(QDir(scratch.path()).mkdir(QLatin1String(name)));
    ASSERT_EQ(
        ::chmod(QFile::encodeName(scratch.filePath(QStringLiteral("runtime"))).constData(), 0700),
        0);
    const QString project = scratch.filePath(QStringLiteral("saved.ulvo"));
    writeBytes(project, projectBytes(QStringLiteral("Saved Project")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const std::pair<const char *, const char *> folders[] = {{"HOME", "home"},
                                                             {"XDG_DATA_HOME", "data"},
                                                             {"XDG_CONFIG_HOME", "config"},
                                                             {"XDG_CACHE_HOME", "cache"},
                                                             {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto &[variable, folder] : folders)
        environment.insert(QLatin1String(variable), scratch.filePath(QLatin1String(folder)));
    const QDir recoveryRoot(scratch.filePath(QStringLiteral("data/Ulvo/Ulvo/Recovery")));

    // Every instance folder and what it holds, by kind of file.
    struct Kept
    {
        QStringList folders;
        QStringList notes;
        QList<QByteArray> states;
    };
    const auto kept = [&recoveryRoot] {
        Kept found;
        for (const QString &name : recoveryRoot.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir folder(recoveryRoot.filePath(name));
            found.folders.append(name);
            for (const QString &note : entriesOf(folder.path(), QStringLiteral("*.json")))
                found.notes.append(QString::fromUtf8(readFile(folder.filePath(note))));
            for (const QString &state : entriesOf(folder.path(), QStringLiteral("*.ulvo")))
                found.states.append(readFile(folder.filePath(state)));
        }
        return found;
    };
    const auto start = [&environment](QProcess &process, const QStringList &arguments) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ULVO_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted());
    };
    const auto killed = [](QProcess &process) {
        process.kill();
        EXPECT_TRUE(process.waitForFinished(30000));
    };
    constexpr int kStartTimeoutMs = 60000;

    QByteArray untitledState;
    QString firstInstance;
    {
        QProcess first;
        ASSERT_NO_FATAL_FAILURE(
            start(first, {project, QStringLiteral("ulvo://example/?id=get_to_out")}));
        // Both documents are kept: the file by its path, the untitled copy by its state.
        QTRY_VERIFY_WITH_TIMEOUT(kept().notes.size() == 2 && kept().states.size() == 1,
                                 kStartTimeoutMs);
        const Kept before = kept();
        ASSERT_EQ(before.folders.size(), 1);
        firstInstance = before.folders.first();
        EXPECT_EQ(before.notes.filter(project).size(), 1);
        EXPECT_EQ(before.notes.filter(QStringLiteral("GET to Out")).size(), 1);
        untitledState = before.states.first();
        // As a saved file holds it.
        EXPECT_TRUE(UlvoDocumentFormat::decodeContainer(untitledState, std::nullopt));
        killed(first);
        // Killed, it keeps everything.
        EXPECT_EQ(kept().notes.size(), 2);
    }
    {
        QProcess second;
        ASSERT_NO_FATAL_FAILURE(start(second, {}));
        // The new instance takes over: the project is open again (an entry of its own) and the
        // untitled copy waits in its offer, its state unchanged.
        QTRY_VERIFY_WITH_TIMEOUT(kept().folders.size() == 1 &&
                                     kept().folders.first() != firstInstance &&
                                     kept().notes.size() == 2,
                                 kStartTimeoutMs);
        const Kept after = kept();
        EXPECT_EQ(after.notes.filter(project).size(), 1);
        EXPECT_EQ(after.states, QList<QByteArray>{untitledState});
        killed(second);
    }

    // The next start brings the untitled work back when the user says so.
    const QByteArray previous[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME")};
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       scratch.filePath(QStringLiteral("config")));
    {
        AppDelegate delegate(scratch.filePath(QStringLiteral("examples")),
                             scratch.filePath(QStringLiteral("snippets")));
        delegate.applicationDidFinishLaunching();
        QMessageBox *offer = nullptr;
        QTRY_VERIFY((offer = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())));
        EXPECT_TRUE(offer->text().contains(QStringLiteral("“GET to Out”")));
        QTest::mouseClick(offer->findChild<QPushButton *>(QStringLiteral("reopenButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(delegate.documents().size(), 2);
        DocumentSession *untitled = delegate.documents().last();
        EXPECT_TRUE(untitled->document().filePath().isEmpty());
        EXPECT_EQ(untitled->displayName(), QStringLiteral("GET to Out"));
        auto data = untitled->document().dataOfType();
        ASSERT_TRUE(data);
        EXPECT_EQ(UlvoDocumentFormat::decodeContainer(data.value(), std::nullopt)
                      .value()
                      .toJson()
                      .value()["data"],
                  UlvoDocumentFormat::decodeContainer(untitledState, std::nullopt)
                      .value()
                      .toJson()
                      .value()["data"]);
        grabToScreens(untitled->window(), QStringLiteral("app-recovered-untitled"));
        // Closed by the user, nothing is kept any more.
        whenModal([](QWidget *modal) {
            qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Discard)->click();
        });
        untitled->window()->close();
        delegate.documents().first()->window()->close();
        QTRY_VERIFY(delegate.documents().isEmpty());
        EXPECT_TRUE(kept().notes.isEmpty());
    }
    EXPECT_TRUE(recoveryRoot.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    qputenv("XDG_DATA_HOME", previous[0]);
    qputenv("XDG_CONFIG_HOME", previous[1]);
    SecureValueCipher::install(nullptr);
}

} // namespace
} // namespace ulvo::test
