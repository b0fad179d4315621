#include "SessionTestSupport.h"

#include "app/AppDelegate.h"
#include "app/AppResources.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "base/AppSupport.h"
#include "documents/UlvoDocumentFormat.h"
#include "graph/Project.h"
#include "tests/support/ScreenGrab.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray exampleDocument(const QString &title)
{
    Project project;
    project.options()->setValue(title.toUtf8(), QStringLiteral("project.options.title"));
    auto container = UlvoDocumentFormat::makeContainer(project, false);
    EXPECT_TRUE(container);
    auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
    EXPECT_TRUE(bytes);
    return bytes.value();
}

class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(resources.isValid());
        QDir(resources.path()).mkpath(QStringLiteral("examples"));
        QDir(resources.path()).mkpath(QStringLiteral("snippets"));
        examples = resources.filePath(QStringLiteral("examples"));
        snippets = resources.filePath(QStringLiteral("snippets"));
    }

    QTemporaryDir resources;
    QString examples;
    QString snippets;
};

TEST_F(AppDelegateTest, StartUpCountsLaunchesAndPreparesPrivateFolders)
{
    writeFile(QDir(snippets).filePath(QStringLiteral("a.snp")), "bundled");
    const QString userSnippets = QDir(AppSupport::applicationSupportURL().toLocalFile())
                                     .filePath(QStringLiteral("snippets"));
    QDir(userSnippets).removeRecursively();
    // Only this test launches: it alone counts launches, even beside others running at once.
    QSettings().remove(QStringLiteral("runCount"));
    QSettings().remove(QStringLiteral("keychainProblemTold"));

    {
        AppDelegate delegate(examples, snippets);
        // These tests have no Secret Service: start-up says so, once, after the window is up.
        QStringList problems;
        QObject::connect(&delegate, &AppDelegate::startupProblem,
                         [&problems, &delegate](const QString &title, const QString &) {
                             problems << title;
                             EXPECT_EQ(delegate.windows().size(), 1)
                                 << "reported before the window was up";
                         });
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(AppDelegate::runCount(), 1);
        QTRY_COMPARE(delegate.windows().size(), 1);
        QTRY_COMPARE(problems,
                     QStringList{QStringLiteral("Secrets are kept for this session only")});
    }
    const QString data = AppSupport::applicationSupportURL().toLocalFile();
    for (const QString &folder : {data, QDir(data).filePath(QStringLiteral("javascript"))}) {
        SCOPED_TRACE(folder.toStdString());
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                        QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                  QFile::Permissions());
    }
    const QFileInfo copied(QDir(userSnippets).filePath(QStringLiteral("a.snp")));
    EXPECT_TRUE(copied.exists());
    EXPECT_EQ(copied.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions())
        << "a user's snippet is private";

    // The second launch copies nothing, and says nothing it said before.
    QFile::remove(QDir(userSnippets).filePath(QStringLiteral("a.snp")));
    {
        AppDelegate delegate(examples, snippets);
        QStringList problems;
        QObject::connect(&delegate, &AppDelegate::startupProblem,
                         [&problems](const QString &title, const QString &) { problems << title; });
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(AppDelegate::runCount(), 2);
        QTRY_COMPARE(delegate.windows().size(), 1);
        // The keychain is asked on the global pool once the window is up; its answer then
        // reaches this thread as a posted event.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(problems.isEmpty()) << problems.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(userSnippets).filePath(QStringLiteral("a.snp"))));
}

TEST_F(AppDelegateTest, ExampleLinksOpenOnlyListedExamples)
{
    writeFile(AppResources::exampleProjectPath(QStringLiteral("weather"), examples),
              exampleDocument(QString()));
    writeFile(resources.filePath(QStringLiteral("outside.ulvo")),
              exampleDocument(QStringLiteral("Outside")));
    QFile::link(resources.filePath(QStringLiteral("outside.ulvo")),
                AppResources::exampleProjectPath(QStringLiteral("escape"), examples));

    struct Row
    {
        const char *link;
        bool opens;
    };
    const Row rows[] = {
        {"ulvo://example/?id=weather", true},     {"ulvo://example/?id=weather&id=other", true},
        {"ulvo://example/?id=../outside", false}, {"ulvo://example/?id=..%2Foutside", false},
        {"ulvo://example/?id=unknown", false},    {"ulvo://example/?id=escape", false},
        {"ulvo://example/?name=weather", false},  {"ulvo://example/?id=", false},
        {"ulvo://docs/nodes/request", false},     {"ulvo://other/?id=weather", false},
        {"https://example/?id=weather", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.link);
        AppDelegate delegate(examples, snippets);
        delegate.openUrls({QUrl(QString::fromLatin1(row.link))});
        ASSERT_EQ(delegate.windows().size(), row.opens ? 1 : 0);
        if (row.opens) {
            // An untitled copy, named after the example.
            EXPECT_EQ(delegate.windows().first()->windowTitle(), QStringLiteral("weather[*]"));
            EXPECT_TRUE(delegate.documents().first()->document().filePath().isEmpty());
        }
    }

    // Only the first of several links is handled.
    AppDelegate delegate(examples, snippets);
    delegate.openUrls({QUrl(QStringLiteral("ulvo://other/")),
                       QUrl(QStringLiteral("ulvo://example/?id=weather"))});
    EXPECT_TRUE(delegate.windows().isEmpty());
}

// A file that does not open is told once, with its reason in the user's words; a name from the
// file shows as it is written, never as markup.
TEST_F(AppDelegateTest, AFileThatDoesNotOpenIsToldOnceWithItsReason)
{
    QByteArray unknownKind = exampleDocument(QStringLiteral("Newer"));
    ASSERT_TRUE(unknownKind.contains("\"nodeEntries\" : []"));
    unknownKind.replace(
        "\"nodeEntries\" : []",
        R"("nodeEntries" : [{"nodeId" : "n1", "nodeType" : 999, "nodeProperties" : )"
        R"([{"key" : "node.label", "value" : "\"<b>fetch<\/b>\""}]}])");
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString reason;
        const char *grab;
    };
    const Row rows[] = {
        {"not a project", "label: x",
         QStringLiteral("The project file is damaged: The given data was not valid JSON."),
         "not-a-project"},
        {"a node of a kind unknown here", unknownKind,
         QStringLiteral("The project in the file could not be read. The node “<b>fetch</b>” is "
                        "of a kind that this version of Ulvo does not know (999). (at "
                        "data.nodeEntries.[0].nodeType)"),
         "unknown-kind"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = resources.filePath(QStringLiteral("opened.ulvo"));
        writeFile(path, row.bytes);
        AppDelegate delegate(examples, snippets);
        QString text;
        QString reason;
        QList<Qt::TextFormat> formats;
        whenModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->objectName(), QStringLiteral("openFailedAlert"));
            text = box->text();
            reason = box->informativeText();
            for (const QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    formats.append(label->textFormat());
            }
            grabToScreens(box, QStringLiteral("app-open-failed-") + QLatin1String(row.grab));
            box->accept();
        });
        EXPECT_EQ(delegate.openFile(path), nullptr);
        EXPECT_EQ(text, QStringLiteral("The document “opened.ulvo” could not be opened."));
        EXPECT_EQ(reason, row.reason);
        EXPECT_EQ(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText}));
    }
}

} // namespace
} // namespace ulvo::test
