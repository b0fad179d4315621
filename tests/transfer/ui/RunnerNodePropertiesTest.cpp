/*
 * Drives the client node's option panel through real clicks and key presses, then reads the result
 * back from the node's options. Each test gets its own project, node and shown panel from the
 * fixture, so an option changed in one test does not reach the next through them. Widgets are
 * looked up by object name, and for the option controls that name is the option's key. The
 * certificate tests go through the file panel, and the last test leaves the options for the cookie
 * file and its editor.
 */
#include "tests/nodes/request/ui/PanelTestSupport.h"
#include "tests/panels/Clicks.h"
#include "tests/support/ScreenGrab.h"
#include "tests/transfer/TransferTestSupport.h"

#include "editor/ui/TruncatingLabel.h"
#include "graph/NodeFactory.h"
#include "panels/SelectCertificateView.h"
#include "panels/UlvoTextField.h"
#include "platform/keychain/InMemoryKeychain.h"
#include "records/ClientOptions.h"
#include "transfer/ClientNode.h"
#include "transfer/CookieJar.h"
#include "transfer/TransferPlan.h"
#include "transfer/ui/CookieJarEditController.h"
#include "transfer/ui/CookieTableModel.h"
#include "transfer/ui/RunnerNodeProperties.h"
#include "transfer/ui/TransferPanels.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

class ClientPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Certificates are sealed under a key of the keychain.
        Keychain::install(std::make_shared<InMemoryKeychain>());
        // SetUp runs before each test, so both registrations must bear being repeated within one
        // process.
        ClientNode::registerKind();
        registerTransferPanels();
        node = std::dynamic_pointer_cast<ClientNode>(NodeFactory::makeNode(NodeType::Client));
        // The cast yields null for a missing node or one of another class. A fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_TRUE(node);
        project->insert(node);
        panel = showPanelFor(node, project, QSize(520, 700));
    }

    std::shared_ptr<OptionHolder> options() const { return node->clientOptions()->optionHolder(); }
    // Null unless a child has both this object name and the type W, so renaming a key or changing
    // a control's class shows up here.
    template <typename W> W *find(const QString &name) const { return panel->findChild<W *>(name); }
    RunnerNodeProperties *clientPanel() const
    {
        return dynamic_cast<RunnerNodeProperties *>(panel.get());
    }

    // Members are destroyed in reverse order: the panel goes first, while the node, the project
    // and these folders still exist.
    PrivateFolders folders;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<ClientNode> node;
    std::unique_ptr<InspectableController> panel;
};

} // namespace

TEST_F(ClientPanelTest, NewNodeShowsTheDefaultOptions)
{
    ASSERT_TRUE(clientPanel());
    auto *timeout = find<QLineEdit>(ClientOptions::timeout);
    ASSERT_TRUE(timeout);
    // An unset time-out leaves the text empty and appears only as the placeholder, whereas the
    // redirect limit shows its default as real text.
    EXPECT_EQ(timeout->text(), QString());
    EXPECT_FALSE(timeout->placeholderText().isEmpty()) << "the application's time-out shows";
    EXPECT_EQ(find<QLineEdit>(ClientOptions::maxRedirects)->text(), QStringLiteral("10"));
    struct Box
    {
        // A reference, so a row must name a string that outlives the loop, as the option keys do.
        const QString &key;
        bool on;
    };
    for (const Box box :
         {Box{ClientOptions::sslEnabled, true}, Box{ClientOptions::followRedirects, true},
          Box{ClientOptions::redirectAuth, false},
          Box{ClientOptions::redirectOriginalMethod, false}, Box{ClientOptions::sendCookies, true},
          Box{ClientOptions::storeCookies, true}})
        EXPECT_EQ(find<QCheckBox>(box.key)->isChecked(), box.on) << box.key.toStdString();
    EXPECT_FALSE(clientPanel()->certificateView()->passPhraseField()->isVisible());
    grabToScreens(panel.get(), QStringLiteral("client-panel"));
}

// followRedirects is left out of the clicked boxes because switching it off hides rows this test
// still needs; it has its own test below.
TEST_F(ClientPanelTest, EveryControlWritesItsKey)
{
    QSignalSpy edited(panel.get(), &InspectableController::documentEdited);
    for (const QString &key : {ClientOptions::sslEnabled, ClientOptions::redirectAuth,
                               ClientOptions::redirectOriginalMethod, ClientOptions::sendCookies,
                               ClientOptions::storeCookies}) {
        auto *box = find<QCheckBox>(key);
        const QString before = options()->stringValue(key).value_or(QString());
        clickCheckBox(box);
        EXPECT_NE(options()->stringValue(key), before) << key.toStdString();
        // The stored text must follow the box: sslEnabled starts on, so its click stores "0",
        // while redirectAuth starts off and stores "1".
        EXPECT_EQ(options()->stringValue(key),
                  box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }

    struct Typed
    {
        const QString &key;
        QString keys;
        QString stored;
    };
    // The rows run in order on the same fields. "x" is typed where "30" was stored and must leave
    // no value behind; emptying the redirect limit after "3" must bring back "10".
    for (const Typed &typed :
         {Typed{ClientOptions::timeout, QStringLiteral("30"), QStringLiteral("30")},
          Typed{ClientOptions::timeout, QStringLiteral("x"), QString()},
          Typed{ClientOptions::maxRedirects, QStringLiteral("3"), QStringLiteral("3")},
          Typed{ClientOptions::maxRedirects, QString(), QStringLiteral("10")}}) {
        auto *field = find<QLineEdit>(typed.key);
        field->setFocus();
        field->selectAll();
        // Removes the old text by itself, since the last row types nothing and this key press
        // alone has to cause the change.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, typed.keys);
        // An unset option and an empty one count as equal here.
        EXPECT_EQ(options()->stringValue(typed.key).value_or(QString()), typed.stored)
            << typed.key.toStdString() << " typed " << typed.keys.toStdString();
    }
    EXPECT_GT(edited.count(), 0);
}

TEST_F(ClientPanelTest, FollowRedirectsGovernsItsRowsFromTheFirstToggle)
{
    auto *follow = find<QCheckBox>(ClientOptions::followRedirects);
    // These pointers are used after the toggling, so the panel has to hide the rows, not destroy
    // and rebuild them.
    const QList<QCheckBox *> governed = {find<QCheckBox>(ClientOptions::redirectAuth),
                                         find<QCheckBox>(ClientOptions::redirectOriginalMethod)};
    auto *maxRedirects = find<QLineEdit>(ClientOptions::maxRedirects);
    // The box starts on, so this first click switches it off. Visibility is read without waiting:
    // the rows must be hidden by the time the click returns.
    clickCheckBox(follow);
    EXPECT_EQ(options()->stringValue(ClientOptions::followRedirects), QStringLiteral("0"));
    for (QCheckBox *box : governed)
        EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(maxRedirects->isVisible());
    clickCheckBox(follow);
    EXPECT_EQ(options()->stringValue(ClientOptions::followRedirects), QStringLiteral("1"));
    EXPECT_TRUE(maxRedirects->isVisible());
}

TEST_F(ClientPanelTest, CertificatePassphraseIsSecureAndClearedWithTheCertificate)
{
    const QString certificate = folders.path(QStringLiteral("client.p12"));
    {
        // The inner scope closes the file, so its bytes are written out before the file panel
        // selects it.
        QFile file(certificate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a certificate");
    }
    SelectCertificateView *view = clientPanel()->certificateView();
    QTest::mouseClick(view->selectButton(), Qt::LeftButton);
    // The click has to return while the file panel is open; a blocking dialog would never let the
    // test reach the lines that fill it in.
    QTRY_VERIFY(view->openPanel() && view->openPanel()->isVisible());
    view->openPanel()->selectFile(certificate);
    QTest::keyClick(view->openPanel(), Qt::Key_Return);
    ASSERT_TRUE(node->clientOptions()->resolvedCertificateURL(*project));
    EXPECT_EQ(node->clientOptions()->resolvedCertificateURL(*project)->toLocalFile(), certificate);

    UlvoTextField *passphrase = view->passPhraseField();
    QTRY_VERIFY(passphrase->isVisible());
    EXPECT_EQ(passphrase->echoMode(), QLineEdit::Password);
    passphrase->setFocus();
    // The trailing space is deliberate input: the passphrase must be stored exactly as typed, not
    // trimmed.
    QTest::keyClicks(passphrase, QStringLiteral("s3cret "));
    EXPECT_EQ(options()->stringValue(ClientOptions::clientCertificatePassphrase),
              QStringLiteral("s3cret "));
    EXPECT_TRUE(options()->isSecure(ClientOptions::clientCertificatePassphrase));

    // Choosing another file keeps the passphrase; clearing forgets both.
    QTest::mouseClick(view->clearButton(), Qt::LeftButton);
    EXPECT_FALSE(node->clientOptions()->clientCertificateUrl());
    EXPECT_FALSE(node->clientOptions()->clientCertificateBookmarkData());
    // An unset optional would not equal QString(), so the key must still yield a value, and an
    // empty one.
    EXPECT_EQ(options()->stringValue(ClientOptions::clientCertificatePassphrase), QString());
}

// A certificate the project file names but this user did not choose for the project where it is
// (an older file's plain path, a project copied or received) is not shown as chosen: the row says
// to choose it again, and choosing it makes it the node's.
TEST_F(ClientPanelTest, ACertificateChosenElsewhereReadsChooseAgainUntilChosenHere)
{
    const QString certificate = folders.path(QStringLiteral("client.p12"));
    {
        QFile file(certificate);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a certificate");
    }
    // Writes the plain path straight into the options, bypassing the view, so no choice by the
    // user goes with it.
    node->clientOptions()->setClientCertificateBookmarkData(QFile::encodeName(certificate));
    // The panel from SetUp was built before this data was set. Replacing it destroys the old
    // widgets, so the view is fetched only afterwards.
    panel = showPanelFor(node, project, QSize(520, 700));
    SelectCertificateView *view = clientPanel()->certificateView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->fileSelectField()->fullText(), ClientOptionRows::chooseAgain);
    EXPECT_EQ(view->fileSelectField()->toolTip(), ClientOptionRows::chooseAgainReason);
    EXPECT_TRUE(view->selectButton()->isVisible());
    EXPECT_FALSE(view->passPhraseField()->isVisible());
    // The file does exist at that path, so existence alone must not make it resolve.
    EXPECT_FALSE(node->clientOptions()->resolvedCertificateURL(*project));
    grabToScreens(panel.get(), QStringLiteral("client-panel-certificate-choose-again"));

    QTest::mouseClick(view->selectButton(), Qt::LeftButton);
    QTRY_VERIFY(view->openPanel() && view->openPanel()->isVisible());
    view->openPanel()->selectFile(certificate);
    QTest::keyClick(view->openPanel(), Qt::Key_Return);
    EXPECT_EQ(node->clientOptions()->resolvedCertificateURL(*project),
              QUrl::fromLocalFile(certificate));
    EXPECT_EQ(view->fileSelectField()->fullText(), certificate);
    EXPECT_TRUE(view->fileSelectField()->toolTip().isEmpty());
    QTRY_VERIFY(view->passPhraseField()->isVisible());
}

TEST_F(ClientPanelTest, ManageCookiesOpensTheEditorOnTheSharedCookieFile)
{
    CookieJar jar(cookieFilePath());
    jar.cookies = {Cookie(QStringLiteral("sid"), false, QStringLiteral("1"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("/"), false, false,
                          std::nullopt)};
    // The jar must be on disk before the click, as the editor is expected to show what the file
    // holds.
    ASSERT_TRUE(jar.save(false));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("manageCookiesButton")), Qt::LeftButton);
    CookieJarEditController *editor = clientPanel()->cookieEditor();
    ASSERT_TRUE(editor);
    QTRY_VERIFY(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    // Waits for the row to appear; a failed wait leaves the test before cookie(0) is asked of an
    // empty model.
    QTRY_COMPARE(editor->model()->rowCount(), 1);
    EXPECT_EQ(editor->model()->cookie(0).name, QStringLiteral("sid"));
}
