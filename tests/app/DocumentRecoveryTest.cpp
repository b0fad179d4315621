// Bringing open documents back after the application ended without closing them: the store's
// instance folders and locks, the offer at the next start, and the real program killed with
// SIGKILL and started again.
#include "PrivateProgram.h"
#include "SessionTestSupport.h"

#include "app/AppDelegate.h"
#include "app/ContainerController.h"
#include "app/DocumentRecovery.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "app/TabContainerController.h"
#include "documents/DefaultSecretValueCipher.h"
#include "documents/UlvoDocument.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"
#include "nodes/data/FileNode.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/SecureValueCipher.h"
#include "tests/support/ScreenGrab.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ulvo::test {
namespace {

unsigned modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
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
    EXPECT_TRUE(second.adoptLeftBehind().entries.isEmpty());

    // The first ends without closing its documents: its entries go to the next that looks,
    // oldest first, with their states.
    const QString left = first->instanceFolder();
    first.reset();
    EXPECT_TRUE(QDir(left).exists());
    const QList<DocumentRecovery::Entry> adopted = second.adoptLeftBehind().entries;
    ASSERT_EQ(adopted.size(), 2);
    EXPECT_EQ(adopted[0].id, saved.id);
    EXPECT_EQ(adopted[0].filePath, saved.filePath);
    EXPECT_EQ(adopted[1].id, untitled.id);
    EXPECT_EQ(adopted[1].untitledName, QStringLiteral("weather"));
    EXPECT_EQ(second.state(untitled.id).bytes, QByteArray("state bytes"));
    EXPECT_FALSE(QDir(left).exists());
    EXPECT_FALSE(QFile::exists(left + QStringLiteral(".lock")));
    EXPECT_TRUE(second.adoptLeftBehind().entries.isEmpty());

    // Closing every document and ending cleanly leaves nothing behind.
    second.remove(saved.id);
    second.remove(untitled.id);
    second.release();
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Everything in `folder`, sorted.
QStringList namesIn(const QString &folder)
{
    return sorted(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                         QDir::NoDotAndDotDot));
}

QByteArray noteBytes(const QString &displayName)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("displayName"), displayName},
                                     {QStringLiteral("opened"), 1.0}})
        .toJson();
}

// An instance folder left behind with damaged, missing and oversized notes, links and a FIFO: what
// can be read comes back, the rest goes aside as it was, nothing is read through a link and
// nothing is deleted.
TEST(DocumentRecoveryTest, WhatCannotBeReadIsSetAsideAndNothingIsDeleted)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Recovery"));
    const QDir outside(root.filePath(QStringLiteral("outside")));
    ASSERT_TRUE(outside.mkpath(QStringLiteral(".")));
    writeBytes(outside.filePath(QStringLiteral("secret.txt")), "secret");
    writeBytes(outside.filePath(QStringLiteral("note.json")),
               noteBytes(QStringLiteral("Followed")));
    const auto link = [](const QString &target, const QString &at) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };

    const QString named = DocumentRecovery::newEntryId();
    const QString longTitle = DocumentRecovery::newEntryId();
    QString left;
    {
        DocumentRecovery first(folder);
        ASSERT_TRUE(first.claim());
        DocumentRecovery::Entry kept = entry(named, {}, {}, 1);
        kept.displayName = QStringLiteral("Named");
        ASSERT_TRUE(first.record(kept));
        ASSERT_TRUE(first.keepState(named, "named state", "its voucher"));
        // A title of any length leaves a note the next start reads.
        kept = entry(longTitle, {}, {}, 2);
        kept.displayName = QString(70 * 1024, QLatin1Char('T'));
        ASSERT_TRUE(first.record(kept));
        ASSERT_TRUE(first.keepState(longTitle, "long title state"));
        left = first.instanceFolder();
    }
    const QDir leftDir(left);
    const auto file = [&leftDir](const QString &id, const char *suffix) {
        return leftDir.filePath(id + QLatin1String(suffix));
    };
    QString id[7];
    for (QString &made : id)
        made = DocumentRecovery::newEntryId();
    // A damaged note beside its state.
    writeBytes(file(id[0], ".json"), "{\"displayName\": \"Unfini");
    writeBytes(file(id[0], ".ulvo"), "state 0");
    // A state whose note is gone.
    writeBytes(file(id[1], ".ulvo"), "state 1");
    // A note over 64 KiB, as a long title once made.
    writeBytes(file(id[2], ".json"), noteBytes(QString(70 * 1024, QLatin1Char('x'))));
    writeBytes(file(id[2], ".ulvo"), "state 2");
    // A link in place of a state.
    writeBytes(file(id[3], ".json"), noteBytes(QStringLiteral("Linked state")));
    link(outside.filePath(QStringLiteral("secret.txt")), file(id[3], ".ulvo"));
    // A link in place of a note.
    link(outside.filePath(QStringLiteral("note.json")), file(id[4], ".json"));
    writeBytes(file(id[4], ".ulvo"), "state 4");
    // A damaged note alone.
    writeBytes(file(id[5], ".json"), "\x01\x02");
    // A FIFO in place of a state: reading it would wait forever.
    writeBytes(file(id[6], ".json"), noteBytes(QStringLiteral("Piped")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(id[6], ".ulvo")).constData(), 0600), 0);
    writeBytes(leftDir.filePath(QStringLiteral("notes.txt")), "someone else's");
    // A write the kill cut short: the entry it was to replace is whole.
    writeBytes(leftDir.filePath(QLatin1Char('.') + id[1] + QStringLiteral(".ulvo.Ab12Cd")), "sta");
    // Another instance left a link where its folder was.
    const QString linkedInstance = DocumentRecovery::newEntryId();
    link(outside.path(), QDir(folder).filePath(linkedInstance));

    DocumentRecovery second(folder);
    ASSERT_TRUE(second.claim());
    const DocumentRecovery::Adoption adoption = second.adoptLeftBehind();

    // What can be read comes back: a state under no name when its note could not be read.
    QMap<QString, QString> names;
    for (const DocumentRecovery::Entry &adopted : adoption.entries)
        names.insert(adopted.id, adopted.displayName);
    const QString shortened = names.value(longTitle);
    EXPECT_EQ(shortened.size(), DocumentRecovery::kMaximumNameLength);
    EXPECT_TRUE(shortened.endsWith(QChar(0x2026)));
    names.remove(longTitle);
    EXPECT_EQ(
        names,
        (QMap<QString, QString>{
            {named, QStringLiteral("Named")}, {id[0], {}}, {id[1], {}}, {id[2], {}}, {id[4], {}}}));
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(second.state(id[i]).bytes, QStringLiteral("state %1").arg(i).toUtf8()) << i;
    EXPECT_EQ(second.state(longTitle).bytes, QByteArray("long title state"));
    EXPECT_EQ(second.voucher(named), QByteArray("its voucher"));
    EXPECT_FALSE(second.voucher(id[0]));

    // The rest is set aside as it was, and the adoption says where.
    const QDir aside(QDir(folder).filePath(QStringLiteral("Set Aside")));
    const QString leftAside = aside.filePath(QFileInfo(left).fileName());
    const QString linkAside = aside.filePath(linkedInstance);
    EXPECT_EQ(sorted(adoption.setAside), sorted({leftAside, linkAside}));
    EXPECT_EQ(
        namesIn(leftAside),
        sorted({id[0] + ".json", id[2] + ".json", id[3] + ".json", id[3] + ".ulvo", id[4] + ".json",
                id[5] + ".json", id[6] + ".json", id[6] + ".ulvo", QStringLiteral("notes.txt")}));
    EXPECT_TRUE(QFileInfo(QDir(leftAside).filePath(id[3] + ".ulvo")).isSymLink());
    EXPECT_TRUE(QFileInfo(QDir(linkAside).filePath(linkedInstance)).isSymLink());
    EXPECT_EQ(modeOf(leftAside), 0700u);
    // Nothing was read or changed through the links.
    EXPECT_EQ(namesIn(outside.path()), (QStringList{"note.json", "secret.txt"}));
    EXPECT_EQ(readFile(outside.filePath(QStringLiteral("secret.txt"))), QByteArray("secret"));
    // The folders left behind are gone with their locks; a next start finds every entry whole.
    EXPECT_EQ(namesIn(folder),
              sorted({QFileInfo(second.instanceFolder()).fileName(),
                      QFileInfo(second.instanceFolder()).fileName() + QStringLiteral(".lock"),
                      QStringLiteral("Set Aside")}));
    for (int i : {0, 1, 2, 4})
        EXPECT_TRUE(QFile::exists(QDir(second.instanceFolder()).filePath(id[i] + ".json"))) << i;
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
        writeBytes(path, projectFileBytes(QStringLiteral("Saved Project")));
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
        ASSERT_TRUE(left.keepState(untitled, projectFileBytes(QStringLiteral("Untitled Work"))));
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

    // A shown alert that does not block.
    static QMessageBox *alert(const QString &name)
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<QMessageBox *>(widget);
        }
        return nullptr;
    }

    // An untitled document with content, kept by an instance that then ended without closing
    // it; its folder.
    QString leaveUntitledBehind(const QString &id, const QString &title)
    {
        DocumentRecovery left;
        EXPECT_TRUE(left.claim());
        DocumentRecovery::Entry kept = entry(id, {}, {}, 1);
        kept.displayName = title;
        EXPECT_TRUE(left.record(kept));
        EXPECT_TRUE(left.keepState(id, projectFileBytes(title)));
        return left.instanceFolder();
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
        // One document is "it".
        EXPECT_TRUE(offer()->informativeText().startsWith(
            QStringLiteral("Reopen it to go on working. Not Now keeps it for the next start; "
                           "Discard deletes it.")))
            << offer()->informativeText().toStdString();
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

// An untitled document whose entry cannot be read whole is never deleted: its state is offered
// when it can be read, the rest is set aside, and the user is told where.
TEST_F(DocumentRecoveryStartTest, AnEntryThatCannotBeReadIsOfferedOrSetAsideNeverDeleted)
{
    const QString outsideFile = folder.filePath(QStringLiteral("outside.ulvo"));
    const QByteArray outsideBytes = projectFileBytes(QStringLiteral("Outside"));
    writeBytes(outsideFile, outsideBytes);
    struct Case
    {
        const char *name;
        std::function<void(const QString &note, const QString &state)> damage;
        // The window the offer brings back, or none when nothing can be offered.
        QString reopened;
        QStringList setAside;
    };
    const Case cases[] = {
        {"a damaged note",
         [](const QString &note, const QString &) { writeBytes(note, "{\"displayName\": \"Unt"); },
         QStringLiteral("Untitled Work[*]"),
         {QStringLiteral(".json")}},
        {"a missing note",
         [](const QString &note, const QString &) { QFile::remove(note); },
         QStringLiteral("Untitled Work[*]"),
         {}},
        {"a note over 64 KiB",
         [](const QString &note, const QString &) {
             writeBytes(note, noteBytes(QString(70 * 1024, QLatin1Char('t'))));
         },
         QStringLiteral("Untitled Work[*]"),
         {QStringLiteral(".json")}},
        {"a link in place of the state",
         [&outsideFile](const QString &, const QString &state) {
             QFile::remove(state);
             ASSERT_EQ(::symlink(QFile::encodeName(outsideFile).constData(),
                                 QFile::encodeName(state).constData()),
                       0);
         },
         {},
         {QStringLiteral(".json"), QStringLiteral(".ulvo")}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const QString id = DocumentRecovery::newEntryId();
        const QString left = leaveUntitledBehind(id, QStringLiteral("Untitled Work"));
        row.damage(QDir(left).filePath(id + QStringLiteral(".json")),
                   QDir(left).filePath(id + QStringLiteral(".ulvo")));
        QStringList setAside;
        for (const QString &suffix : row.setAside)
            setAside.append(id + suffix);
        const QString asideFolder =
            QDir(DocumentRecovery::defaultRoot())
                .filePath(QStringLiteral("Set Aside/") + QFileInfo(left).fileName());
        start();
        QString told;
        if (!row.reopened.isEmpty()) {
            QTRY_VERIFY(offer() &&
                        offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
            EXPECT_TRUE(offer()->text().contains(QStringLiteral("“Untitled Work”")) ||
                        offer()->text().contains(QStringLiteral("“Untitled”")));
            told = offer()->informativeText();
            if (!setAside.isEmpty() && std::string(row.name) == "a damaged note")
                grabToScreens(offer(), QStringLiteral("app-recover-set-aside"));
            QTest::mouseClick(offer()->findChild<QPushButton *>(QStringLiteral("reopenButton")),
                              Qt::LeftButton);
            QTRY_VERIFY(!offer());
            EXPECT_EQ(titles(), QStringList{row.reopened});
        } else {
            QTRY_VERIFY(alert(QStringLiteral("recoverSetAsideAlert")));
            told = alert(QStringLiteral("recoverSetAsideAlert"))->informativeText();
            grabToScreens(alert(QStringLiteral("recoverSetAsideAlert")),
                          QStringLiteral("app-recover-set-aside-only"));
            // Nothing to offer: the usual empty document.
            QTRY_COMPARE(titles(), QStringList{QStringLiteral("Untitled[*]")});
            alert(QStringLiteral("recoverSetAsideAlert"))->close();
        }
        EXPECT_EQ(told.contains(asideFolder), !setAside.isEmpty()) << told.toStdString();
        EXPECT_EQ(namesIn(asideFolder), sorted(setAside));
        EXPECT_EQ(readFile(outsideFile), outsideBytes);
        delegate.reset();
        ASSERT_TRUE(QDir(DocumentRecovery::defaultRoot()).removeRecursively());
    }
}

// This thread without the capabilities that let root read and search any file, while it lives:
// a file made unreadable with chmod is then unreadable to this thread also when the tests run as
// root. Capabilities are per thread, and the start reads the kept states on this one.
class WithoutReadingAnyFile
{
public:
    WithoutReadingAnyFile() : m_saved(capabilities())
    {
        Data lowered = m_saved;
        lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
        set(lowered);
    }
    ~WithoutReadingAnyFile() { set(m_saved); }
    WithoutReadingAnyFile(const WithoutReadingAnyFile &) = delete;
    WithoutReadingAnyFile &operator=(const WithoutReadingAnyFile &) = delete;

private:
    using Data = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;
    static Data capabilities()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        Data data{};
        EXPECT_EQ(::syscall(SYS_capget, &header, data.data()), 0);
        return data;
    }
    static void set(Data data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        EXPECT_EQ(::syscall(SYS_capset, &header, data.data()), 0);
    }
    Data m_saved;
};

// Only an untitled document without a state was never edited and goes; a state that is there
// but cannot be read (here: its permissions) may be the only copy of the work, and is set aside
// with the alert that says where, beside the state that can be read, which is offered.
TEST_F(DocumentRecoveryStartTest, AStateThatCannotBeReadIsSetAsideNotDeleted)
{
    const QString readable = DocumentRecovery::newEntryId();
    const QString neverEdited = DocumentRecovery::newEntryId();
    const QString unreadable = DocumentRecovery::newEntryId();
    const QByteArray unreadableBytes = projectFileBytes(QStringLiteral("Unreadable Work"));
    QString unreadableState;
    {
        DocumentRecovery left;
        ASSERT_TRUE(left.claim());
        const std::pair<QString, QString> named[] = {{readable, QStringLiteral("Readable Work")},
                                                     {neverEdited, QStringLiteral("Never Edited")},
                                                     {unreadable, QStringLiteral("Unreadable")}};
        for (const auto &[id, title] : named) {
            DocumentRecovery::Entry kept = entry(id, {}, {}, 1);
            kept.displayName = title;
            ASSERT_TRUE(left.record(kept));
        }
        ASSERT_TRUE(left.keepState(readable, projectFileBytes(QStringLiteral("Readable Work"))));
        ASSERT_TRUE(left.keepState(unreadable, unreadableBytes, "its voucher"));
        unreadableState =
            QDir(left.instanceFolder()).filePath(unreadable + QStringLiteral(".ulvo"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(unreadableState).constData(), 0), 0);

    QString told;
    {
        const WithoutReadingAnyFile reader;
        start();
        QTRY_VERIFY(offer() && offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
        EXPECT_EQ(offer()->text(),
                  QStringLiteral("Ulvo did not quit normally while the unsaved document "
                                 "“Readable Work” was open."));
        told = offer()->informativeText();
        // Names and paths from files, shown as they stand.
        for (const QLabel *label : offer()->findChildren<QLabel *>()) {
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
        }
        QTest::mouseClick(offer()->findChild<QPushButton *>(QStringLiteral("reopenButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(!offer());
    }
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Readable Work[*]")});
    const QString mine = delegate->recovery()->instanceFolder();
    const QString aside = QDir(DocumentRecovery::defaultRoot())
                              .filePath(QStringLiteral("Set Aside/") + QFileInfo(mine).fileName());
    EXPECT_TRUE(told.contains(aside)) << told.toStdString();
    // The unreadable entry is whole where the alert says; the one never edited is gone.
    EXPECT_EQ(namesIn(aside),
              sorted({unreadable + QStringLiteral(".json"), unreadable + QStringLiteral(".seal"),
                      unreadable + QStringLiteral(".ulvo")}));
    const QString setAsideState = QDir(aside).filePath(unreadable + QStringLiteral(".ulvo"));
    ASSERT_EQ(::chmod(QFile::encodeName(setAsideState).constData(), 0600), 0);
    EXPECT_EQ(readFile(setAsideState), unreadableBytes);
    EXPECT_TRUE(entriesOf(mine, neverEdited + QStringLiteral("*")).isEmpty());
    EXPECT_EQ(entriesOf(mine, QStringLiteral("*.json")),
              QStringList{readable + QStringLiteral(".json")});
}

// The files chosen in an untitled document come back with it, when the state it comes back from
// is the one this application wrote; one changed or without its voucher asks for them again.
TEST_F(DocumentRecoveryStartTest, FilesChosenInAnUntitledDocumentComeBackWithIt)
{
    const QString chosen = folder.filePath(QStringLiteral("data.txt"));
    writeBytes(chosen, "data");
    const auto fileNode = [](const Project &project) {
        for (const auto &node : project.nodes()) {
            if (auto file = std::dynamic_pointer_cast<FileNode>(node))
                return file;
        }
        return std::shared_ptr<FileNode>();
    };
    // Ends the instance as a kill would: its entries stay, in a folder nobody holds.
    const auto killed = [this] {
        const QDir mine(delegate->recovery()->instanceFolder());
        const QDir left(
            QDir(DocumentRecovery::defaultRoot()).filePath(DocumentRecovery::newEntryId()));
        EXPECT_TRUE(left.mkpath(QStringLiteral(".")));
        for (const QString &name : mine.entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(mine.filePath(name), left.filePath(name)));
        delegate.reset();
        return left.path();
    };
    // Reopens what the killed instance offers: the untitled document's project.
    const auto reopen = [this]() -> std::shared_ptr<Project> {
        start();
        [&] { QTRY_VERIFY(offer() != nullptr); }();
        if (!offer())
            return nullptr;
        offer()->findChild<QPushButton *>(QStringLiteral("reopenButton"))->click();
        [&] { QTRY_COMPARE(delegate->documents().size(), 1); }();
        return delegate->documents().value(0)->document().content();
    };
    struct Case
    {
        const char *name;
        std::function<void(const QString &state, const QString &voucher)> change;
        bool holds;
    };
    const Case cases[] = {
        {"as the application wrote it", [](const QString &, const QString &) {}, true},
        {"its project changed",
         [](const QString &state, const QString &) {
             UlvoDocument changed;
             ASSERT_TRUE(changed.readFromData(readFile(state)));
             changed.content()->options()->setValue("Changed",
                                                    QStringLiteral("project.options.title"));
             writeBytes(state, changed.dataOfType().value());
         },
         false},
        {"without its voucher",
         [](const QString &, const QString &voucher) { ASSERT_TRUE(QFile::remove(voucher)); },
         false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        start();
        QTRY_COMPARE(delegate->documents().size(), 1);
        DocumentSession *session = delegate->documents().first();
        const std::shared_ptr<Project> project = session->document().content();
        auto node = Node::make<FileNode>();
        project->insert(node);
        FilePropertyWrapper settings(FileMode::Read);
        settings.storeBookmark(chosen, *project);
        node->fileProperty()->setValue(settings);
        ASSERT_EQ(node->fileProperty()->value().resolvedPath(*project), chosen);
        const QString id = session->recoveryEntryId();
        session->autosave();

        const QDir left(killed());
        row.change(left.filePath(id + QStringLiteral(".ulvo")),
                   left.filePath(id + QStringLiteral(".seal")));
        std::shared_ptr<Project> back = reopen();
        ASSERT_TRUE(back && fileNode(*back));
        EXPECT_EQ(fileNode(*back)->fileProperty()->value().resolvedPath(*back).has_value(),
                  row.holds);
        if (row.holds) {
            // Brought back, the state is written again for the new document: a second kill
            // keeps the choice too.
            (void)killed();
            back = reopen();
            ASSERT_TRUE(back && fileNode(*back));
            EXPECT_EQ(fileNode(*back)->fileProperty()->value().resolvedPath(*back), chosen);
        }
        delegate.reset();
        ASSERT_TRUE(QDir(DocumentRecovery::defaultRoot()).removeRecursively());
    }
}

// A project file, a kept state or a note nested 50,000 deep once overflowed the stack at the
// start after a crash: each is now refused with the reason, the files stay as they are and the
// application goes on.
TEST_F(DocumentRecoveryStartTest, WhatIsNestedTooDeeplyIsRefusedAndKept)
{
    const QByteArray deep = QByteArray(50000, '[') + QByteArray(50000, ']');
    QByteArray deepProject = projectFileBytes(QStringLiteral("Deep"));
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
    EXPECT_EQ(failed()->text(), QStringLiteral("A document could not be reopened."));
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

// What the user types into the full editor of a node's panel is stored once typing pauses, with the
// panel still on screen: the document is edited, so its recovery state keeps the text through a
// crash. Showing the node in the panel edits nothing.
TEST_F(DocumentRecoveryStartTest, TextTypedIntoANodesEditorIsKeptForRecoveryOnceTypingPauses)
{
    struct Case
    {
        const char *name;
        NodeType kind;
        // The object name of the panel's editor.
        const char *editor;
    };
    const Case cases[] = {
        {"GraphQL query", NodeType::GraphQL, "queryEditorController"},
        {"GraphQL variables", NodeType::GraphQL, "variableEditorController"},
        {"Script", NodeType::Script, "editorController"},
        {"Browser exit condition", NodeType::Browser, "editorController"},
        {"WebSocket exit condition", NodeType::WebSocket, "editorController"},
    };
    const QString typed = QStringLiteral("typed_before_the_crash");
    start();
    QTRY_COMPARE(delegate->documents().size(), 1);
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        DocumentSession *session = delegate->openUntitled();
        const std::shared_ptr<Node> node = NodeFactory::makeNode(row.kind);
        ASSERT_TRUE(node);
        session->document().content()->insert(node);
        ManagedEditorController *editor =
            inspectedEditor(*session, node, QLatin1String(row.editor));
        ASSERT_TRUE(editor);
        // Loading the node stored nothing and waits to store nothing.
        const InspectableController *panel =
            session->window()->containerController()->tabContainer()->currentPanel();
        for (const QTimer *pause : panel->findChildren<QTimer *>(QStringLiteral("typingPause")))
            EXPECT_FALSE(pause->isActive());
        EXPECT_FALSE(session->document().isDocumentEdited());
        const QString state = QDir(delegate->recovery()->instanceFolder())
                                  .filePath(session->recoveryEntryId() + QStringLiteral(".ulvo"));
        EXPECT_FALSE(QFile::exists(state));

        editor->textView()->setFocus();
        QTest::keyClick(editor->textView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor->textView(), typed);
        QTRY_VERIFY(session->document().isDocumentEdited());
        // Stored by the pause: the panel is still shown and has not committed.
        EXPECT_TRUE(editor->isVisible());
        const auto data = session->document().dataOfType();
        ASSERT_TRUE(data);
        EXPECT_TRUE(data.value().contains(typed.toUtf8()));

        // The state is written a moment after the change; cut short here.
        auto *autosave = session->findChild<QTimer *>(QStringLiteral("autosaveTimer"));
        ASSERT_TRUE(autosave && autosave->isActive());
        autosave->start(0);
        QTRY_VERIFY(readFile(state).contains(typed.toUtf8()));
    }
    grabToScreens(delegate->documents().last()->window(),
                  QStringLiteral("app-typed-exit-condition"));
}

// A kept state that goes between the offer and Reopen (another program cleaned the folder up,
// say) cannot come back at the next start either: the failure says it is gone, and only a state
// that is still there but could not be read is said to be kept.
TEST_F(DocumentRecoveryStartTest, AStateGoneBeforeReopenIsSaidToBeGone)
{
    for (const bool alsoDamaged : {false, true}) {
        SCOPED_TRACE(alsoDamaged ? "beside a damaged state" : "alone");
        const QString goneId = DocumentRecovery::newEntryId();
        const QString damagedId = DocumentRecovery::newEntryId();
        leaveUntitledBehind(goneId, QStringLiteral("Gone Work"));
        if (alsoDamaged)
            leaveUntitledBehind(damagedId, QStringLiteral("Damaged Work"));
        start();
        QTRY_VERIFY(offer() && offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
        delegate->recovery()->removeState(goneId);
        if (alsoDamaged) {
            ASSERT_TRUE(delegate->recovery()->keepState(damagedId, "not a project"));
        }
        offer()->findChild<QPushButton *>(QStringLiteral("reopenButton"))->click();
        QTRY_VERIFY(alert(QStringLiteral("recoverFailedAlert")));
        QMessageBox *failed = alert(QStringLiteral("recoverFailedAlert"));
        const QString said = failed->informativeText();
        EXPECT_TRUE(said.contains(QStringLiteral("“Gone Work”: ")) &&
                    said.contains(QStringLiteral("Its kept state is gone.")))
            << said.toStdString();
        EXPECT_TRUE(said.endsWith(
            alsoDamaged ? QStringLiteral("Those whose kept state is gone cannot be offered again; "
                                         "the others are kept and offered again at the next "
                                         "start.")
                        : QStringLiteral("It is gone and cannot be offered again.")))
            << said.toStdString();
        failed->accept();
        QTRY_VERIFY(!alert(QStringLiteral("recoverFailedAlert")));

        // The next start offers what it said it kept, and only that.
        delegate.reset();
        start();
        if (alsoDamaged) {
            QTRY_VERIFY(offer() &&
                        offer()->objectName() == QStringLiteral("recoverDocumentsAlert"));
            EXPECT_TRUE(offer()->text().contains(QStringLiteral("“Damaged Work”")));
            EXPECT_FALSE(offer()->text().contains(QStringLiteral("Gone Work")));
            offer()->findChild<QPushButton *>(QStringLiteral("discardButton"))->click();
        }
        QTRY_COMPARE(titles(), QStringList{QStringLiteral("Untitled[*]")});
        EXPECT_EQ(offer(), nullptr);
        delegate.reset();
    }
}

// The program itself, offscreen with folders of its own, is given a saved project and an
// untitled copy of an example, killed with SIGKILL and started again.
TEST(DocumentRecoveryProcessTest, WorkComesBackAfterTheProgramIsKilled)
{
    QTemporaryDir scratch;
    const auto privateEnvironment = privateProgramEnvironment(scratch);
    ASSERT_TRUE(privateEnvironment);
    const QProcessEnvironment environment = *privateEnvironment;
    const QString project = scratch.filePath(QStringLiteral("saved.ulvo"));
    writeBytes(project, projectFileBytes(QStringLiteral("Saved Project")));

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
