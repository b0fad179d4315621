// The Task panel over a real scripts folder: what the popup lists, what a pick stores (only what
// a run would accept), how a stored name the folder lost is shown, and the folder link.
#include "TransformPanelTestSupport.h"

#include "tests/support/ScreenGrab.h"

#include "nodes/transform/TaskNode.h"
#include "nodes/transform/ui/TaskNodeProperties.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>

#include <sys/stat.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Takes the URLs the desktop would be asked to open.
class TaskUrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The URLs in the order they arrived. The test checks that there is exactly one before it
    // reads the first.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls its handler by method name through the meta-object system. This
    // therefore has to be a slot in a Q_OBJECT class, and renaming it means changing the string
    // given to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

// Gives each test its own temporary data home, so the scripts folder starts out missing and a test
// creates just what it needs. Files are made before show, because the popup lists what the folder
// held when the panel was built.
class TaskPanelTest : public TransformPanelTest
{
protected:
    // The data home is set before the node and its panel exist. A failed assertion here keeps
    // GoogleTest from running the test body.
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        node = add<TaskNode>(NodeType::Task);
    }
    void TearDown() override
    {
        // The panel goes while the variable is still set, so nothing in it can look up the folder
        // under another data home.
        panel.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    QString folder() const { return TaskNode::scriptsFolder(); }
    // The mode is set explicitly because the one mkpath gives depends on the umask.
    void makeFolder() const
    {
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0700), 0);
    }
    // The files have the same content and differ in name and mode, so the mode alone tells run.sh
    // (0700) from notes.txt (0600, not executable) and shared.sh (0770, writable by the group).
    // chmod is needed because a newly created file gets its mode from the umask.
    void addFile(const QString &name, mode_t mode) const
    {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho hi\n");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), mode), 0);
    }
    QComboBox *popUp() const { return find<QComboBox>(QStringLiteral("scriptPopUp")); }
    QStringList items() const
    {
        QStringList titles;
        for (int index = 0; index < popUp()->count(); ++index)
            titles << popUp()->itemText(index);
        return titles;
    }
    // Opens the popup and clicks the item, as a user picks it.
    void choose(const QString &title) const
    {
        // findText gives -1 for a title that is not listed, and the assertion stops before that
        // index reaches the view.
        const int index = popUp()->findText(title);
        ASSERT_GE(index, 0) << title.toStdString();
        popUp()->showPopup();
        QAbstractItemView *view = popUp()->view();
        QTRY_VERIFY(view->isVisible());
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // view.
        const QRect item = view->visualRect(view->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!view->isVisible());
    }
    // An empty optional stands for no script, which the popup shows as "-".
    std::optional<QString> storedName() const { return node->taskProperty()->value().scriptName; }
    QLabel *notice() const { return find<QLabel>(QStringLiteral("scriptNotice")); }

    QTemporaryDir data;
    std::shared_ptr<TaskNode> node;
};

} // namespace

TEST_F(TaskPanelTest, ListsTheFolderAndStoresOnlyScriptsARunAccepts)
{
    makeFolder();
    addFile(QStringLiteral("run.sh"), 0700);
    addFile(QStringLiteral("Zed.sh"), 0700);
    addFile(QStringLiteral(".hidden.sh"), 0700);
    addFile(QStringLiteral("notes.txt"), 0600);
    addFile(QStringLiteral("shared.sh"), 0770);
    addFile(QStringLiteral("removed.sh"), 0700);
    QTemporaryDir elsewhere;
    const QString outsideScript = QDir(elsewhere.path()).filePath(QStringLiteral("x.sh"));
    QFile::copy(QDir(folder()).filePath(QStringLiteral("run.sh")), outsideScript);
    // The link sits in the folder but its target does not. It is listed like a file and refused
    // when picked.
    ASSERT_TRUE(QFile::link(outsideScript, QDir(folder()).filePath(QStringLiteral("outside"))));

    show(node);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Task"));
    // Names follow "-" in character code order, so the capital Z comes before the small letters.
    // The hidden file is left out, while files that a run would refuse are listed.
    EXPECT_EQ(items(), (QStringList{"-", "Zed.sh", "notes.txt", "outside", "removed.sh", "run.sh",
                                    "shared.sh"}));
    EXPECT_EQ(popUp()->currentText(), QStringLiteral("-"));
    grabToScreens(panel.get(), QStringLiteral("task-panel"));
    // Deleted after the panel read the folder, so the popup still offers a name that has no file
    // behind it.
    ASSERT_TRUE(QFile::remove(QDir(folder()).filePath(QStringLiteral("removed.sh"))));

    struct Pick
    {
        QString item;
        // What the node holds after the pick. For a refused pick this is the value from before it.
        std::optional<QString> stored;
        // Part of what the panel says, empty when it says nothing.
        QString says;
    };
    // The rows build on each other, so their order matters. run.sh is stored by the first row and
    // must survive four refusals before Zed.sh replaces it and "-" clears it.
    const QList<Pick> picks{
        {QStringLiteral("run.sh"), QStringLiteral("run.sh"), {}},
        {QStringLiteral("notes.txt"), QStringLiteral("run.sh"), QStringLiteral("cannot run")},
        {QStringLiteral("outside"), QStringLiteral("run.sh"), QStringLiteral("cannot run")},
        {QStringLiteral("shared.sh"), QStringLiteral("run.sh"), QStringLiteral("cannot run")},
        {QStringLiteral("removed.sh"), QStringLiteral("run.sh"),
         QStringLiteral("no longer in the scripts folder")},
        {QStringLiteral("Zed.sh"), QStringLiteral("Zed.sh"), {}},
        {QStringLiteral("-"), std::nullopt, {}},
    };
    for (const Pick &pick : picks) {
        SCOPED_TRACE(pick.item.toStdString());
        QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
        const std::optional<QString> before = storedName();
        choose(pick.item);
        EXPECT_EQ(storedName(), pick.stored);
        // An edit is reported just when the stored name changes: going from nothing to run.sh
        // gives 1, and notes.txt, which leaves run.sh in place, gives 0.
        EXPECT_EQ(edited.count(), before != pick.stored ? 1 : 0);
        EXPECT_EQ(notice()->isVisible(), !pick.says.isEmpty());
        if (!pick.says.isEmpty()) {
            EXPECT_TRUE(notice()->text().contains(pick.says)) << notice()->text().toStdString();
            EXPECT_TRUE(notice()->text().contains(pick.item));
            EXPECT_EQ(popUp()->currentText(), *before) << "the popup shows what is stored";
            grabToScreens(panel.get(), QStringLiteral("task-panel-refused"));
        }
    }
}

TEST_F(TaskPanelTest, AStoredNameTheFolderLostShowsGreyedAsItself)
{
    makeFolder();
    addFile(QStringLiteral("run.sh"), 0700);
    TaskNodePropertyWrapper settings;
    settings.scriptName = QStringLiteral("gone.sh");
    // Written straight to the node, since the popup could not offer a file that does not exist.
    node->taskProperty()->setValue(settings);

    show(node);
    // The lost name is added behind the listed ones, which puts it at index 2 for the check on its
    // enabled state.
    EXPECT_EQ(items(), (QStringList{"-", "run.sh", "gone.sh"}));
    EXPECT_EQ(popUp()->currentText(), QStringLiteral("gone.sh"));
    const auto *model = qobject_cast<QStandardItemModel *>(popUp()->model());
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->item(2)->isEnabled());
    EXPECT_EQ(storedName(), QStringLiteral("gone.sh")) << "showing it stores nothing";

    choose(QStringLiteral("-"));
    EXPECT_EQ(storedName(), std::nullopt);
}

TEST_F(TaskPanelTest, MissingFolderListsNothingAndItsLinkMakesItPrivateThenOpensIt)
{
    show(node);
    EXPECT_EQ(items(), QStringList{"-"});
    EXPECT_FALSE(QFileInfo::exists(folder())) << "showing the panel makes no folder";

    auto *hint = find<QTextBrowser>(QStringLiteral("scriptsFolderHint"));
    ASSERT_TRUE(hint);
    const QString text = hint->toPlainText();
    const QString shownPath = QStringLiteral("\"") + folder() + QStringLiteral("/\"");
    EXPECT_EQ(text, QStringLiteral("Place your scripts in ") + shownPath +
                        QStringLiteral(" (click to open) for them to show up here."));

    TaskUrlCatcher catcher;
    // While this handler is set, file URLs go to the catcher and no file manager is started.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTextCursor cursor(hint->document());
    // Aims at the middle of the quoted path so that the click lands inside the link and not at its
    // edge.
    cursor.setPosition(int(text.indexOf(shownPath) + shownPath.size() / 2));
    QTest::mouseClick(hint->viewport(), Qt::LeftButton, {}, hint->cursorRect(cursor).center());
    // The catcher is a local object, so the handler is removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl::fromLocalFile(folder()));
    struct stat made
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &made), 0);
    EXPECT_TRUE(S_ISDIR(made.st_mode));
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky. Equality with 0700 therefore rules those three out too.
    EXPECT_EQ(made.st_mode & 07777, 0700u);
}

#include "TaskPanelTest.moc"
