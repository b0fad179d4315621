#include "RecordingServer.h"

#include "graph/Node.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/PreviewController.h"
#include "output/viewer/TextViewOutputController.h"
#include "panels/Labels.h"
#include "platform/webview/WebEngine.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "tests/output/viewer/web/PreviewPixel.h"
#include "tests/platform/webview/XServer.h"
#include "tests/support/WaitTimeout.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// A web page loads in another process: its first load under the sanitizers takes a while.
constexpr int pageTimeout = waitTimeoutMs;

// A node whose only output the printed blocks name.
class SourceNode : public Node
{
public:
    explicit SourceNode(Token token) : Node(token)
    {
        addPort(PortType::Body, {PortMessageType::Document}, PortDirection::output, 8);
    }
    NodeType nodeType() const override { return NodeType::Document; }
    std::shared_ptr<Port> output() const { return ports().at(0); }
};

class PreviewWebTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid() && server.isListening()); }

    // A previewable of `markup` stored as a body file, described by `address`.
    Previewable previewable(const QByteArray &markup, const QString &address = {})
    {
        const QString path = folder.filePath(QStringLiteral("body%1.html").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(markup), markup.size());
        std::optional<QString> description;
        if (!address.isEmpty())
            description = address;
        return Previewable{QUrl::fromLocalFile(path), QStringLiteral("text/html"),
                           StringEncoding::utf8, description};
    }

    QByteArray base() const { return server.url({}).toString().toUtf8(); }

    // The window as the X server shows it, the embedded page included (a widget grab has no
    // pixels of a foreign window).
    static void grabScreen(QWidget *window, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        const QString dir = QStringLiteral(ULVO_SCREENS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QPixmap shot = window->screen()->grabWindow(window->winId());
        EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    QTemporaryDir folder;
    RecordingServer server;
    int files = 0;
};

// The page is what the body says and nothing more: its scripts never run and it fetches nothing
// until the user chooses "Load remote content"; then its images and style sheets come, and
// still no script, frame or connection.
TEST_F(PreviewWebTest, ScriptsNeverRunAndRemoteContentWaitsForTheUser)
{
    const QByteArray markup = "<!DOCTYPE html><html><head><title>Quiet</title>"
                              "<link rel=\"stylesheet\" href=\"" +
                              base() +
                              "/style.css\">"
                              "<style>body { background: #f4f0e6 } p { color: #b00000 }</style>"
                              "</head><body>"
                              "<p>Rendered body</p>"
                              "<img src=\"" +
                              base() +
                              "/pixel.png\">"
                              "<iframe src=\"" +
                              base() +
                              "/frame\"></iframe>"
                              "<script>document.title = 'SCRIPT-' + 'RAN';"
                              "document.body.append('SCRIPT-' + 'RAN');"
                              "new Image().src = '" +
                              base() +
                              "/script-ran';"
                              "fetch('" +
                              base() +
                              "/fetched');</script>"
                              "<script src=\"" +
                              base() +
                              "/external.js\"></script>"
                              "</body></html>";
    QWidget host;
    host.resize(800, 500);
    PreviewController *preview = new PreviewController(
        previewable(markup, QStringLiteral("https://news.example.test/today")), &host);
    preview->view()->resize(host.size());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, waitTimeoutMs));
    webview::WebEngine *engine = preview->engine();
    ASSERT_NE(engine, nullptr);
    QSignalSpy finished(engine, &webview::WebEngine::loadFinished);
    QSignalSpy texts(engine, &webview::WebEngine::pageTextPosted);

    preview->load();
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && texts.size() == 1, pageTimeout);
    const QString page = texts.at(0).at(1).toString();
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Quiet</title>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Rendered body")));
    EXPECT_FALSE(page.contains(QStringLiteral("SCRIPT-RAN"))) << page.toStdString();
    EXPECT_EQ(server.paths(), QStringList()) << "fetched before the user asked";
    EXPECT_TRUE(preview->remoteContentButton()->isVisible());
    // Inline styles apply.
    EXPECT_TRUE(waitForPreviewPixel(*preview, qRgb(0xf4, 0xf0, 0xe6), {5, 5}));
    grabScreen(&host, QStringLiteral("output-preview-page"));

    QTest::mouseClick(preview->remoteContentButton(), Qt::LeftButton);
    EXPECT_EQ(preview->remoteContent(), RemoteContent::allowed);
    EXPECT_FALSE(preview->remoteContentButton()->isVisible());
    // The load event waits for every image and style sheet the page may fetch.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 2 && texts.size() == 2, pageTimeout);
    QStringList paths = server.paths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/pixel.png"), QStringLiteral("/style.css")}));
    EXPECT_FALSE(texts.at(1).at(1).toString().contains(QStringLiteral("SCRIPT-RAN")));
}

// Bodies whose beginning an HTML parser reads otherwise than a quick scan would (comments that
// end early, characters that start the body though they look blank) and a preconnection hint:
// none of them reaches the network before the user allows remote content.
TEST_F(PreviewWebTest, NoBodyReachesTheNetworkBeforeTheUserAllowsIt)
{
    const auto fetches = [this](const char *name) {
        return "<img src=\"" + base() + "/" + name + ".png\"><iframe src=\"" + base() + "/" + name +
               "-frame\"></iframe><p>shown</p>";
    };
    const struct
    {
        const char *name;
        QByteArray body;
    } cases[] = {
        {"abrupt-comment", "<!-->" + fetches("abrupt-comment") + "<!-- -->"},
        {"bang-comment-end", "<!-- a --!>" + fetches("bang-comment-end") + "<!-- -->"},
        {"no-break-space", "\xC2\xA0" + fetches("no-break-space")},
        {"vertical-tab", "\x0B" + fetches("vertical-tab")},
        {"line-separator", "\xE2\x80\xA8" + fetches("line-separator")},
        {"bom-after-blank", " \xEF\xBB\xBF" + fetches("bom-after-blank")},
        {"hints", "<!DOCTYPE html><html><head><link rel=\"preconnect\" href=\"" + base() +
                      "\"><link rel=\"dns-prefetch\" href=\"" + base() +
                      "\"><link rel=\"prefetch\" href=\"" + base() +
                      "/prefetched\"><link rel=\"icon\" href=\"" + base() +
                      "/icon.png\"></head><body><p>shown</p></body></html>"},
    };
    QWidget host;
    host.resize(800, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, waitTimeoutMs));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *preview = new PreviewController(previewable(c.body), &host);
        preview->view()->resize(host.size());
        preview->view()->show();
        ASSERT_NE(preview->engine(), nullptr);
        QSignalSpy finished(preview->engine(), &webview::WebEngine::loadFinished);
        QSignalSpy texts(preview->engine(), &webview::WebEngine::pageTextPosted);
        preview->load();
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1 && texts.size() == 1, pageTimeout);
        EXPECT_TRUE(texts.at(0).at(1).toString().contains(QStringLiteral("shown")));
        delete preview->view();
    }

    // A last preview that the user lets fetch: its request arrives after any connection the
    // previews before it could have opened.
    auto *control =
        new PreviewController(previewable("<img src=\"" + base() + "/control.png\">"), &host);
    control->view()->resize(host.size());
    control->view()->show();
    control->load();
    // At once, while the blocked page may still be loading: the reload is the user's all the same.
    QTest::mouseClick(control->remoteContentButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(server.paths().contains(QStringLiteral("/control.png")), pageTimeout);
    EXPECT_EQ(server.paths(), QStringList{QStringLiteral("/control.png")});
    EXPECT_EQ(server.connections(), 1);
}

// A link the user clicks is the application's to follow, through its link policy: the web link
// goes to the user's browser, and the preview stays on its page.
TEST_F(PreviewWebTest, AClickedLinkGoesThroughTheLinkPolicyAndTheViewStays)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    const QUrl elsewhere = server.url(QStringLiteral("/elsewhere?a=1"));
    const QByteArray markup = "<!DOCTYPE html><body style=\"margin:0\"><a href=\"" +
                              elsewhere.toEncoded() +
                              "\" style=\"display:block;height:300px;background:#ccd\">"
                              "Elsewhere</a></body>";
    QWidget host;
    host.resize(800, 500);
    PreviewController *preview = new PreviewController(previewable(markup), &host);
    preview->view()->resize(host.size());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, waitTimeoutMs));
    webview::WebEngine *engine = preview->engine();
    ASSERT_NE(engine, nullptr);
    QSignalSpy started(engine, &webview::WebEngine::loadStarted);
    QSignalSpy finished(engine, &webview::WebEngine::loadFinished);
    QSignalSpy activated(engine, &webview::WebEngine::linkActivated);
    preview->load();
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 1, pageTimeout);
    const QUrl shown = engine->url();

    const QPoint onLink = preview->browser()->mapToGlobal(QPoint(200, 100));
    ASSERT_TRUE(clickOnScreen(onLink.x(), onLink.y()));
    QTRY_VERIFY_WITH_TIMEOUT(activated.size() == 1, pageTimeout);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{elsewhere});
    // The engine refuses the navigation before it starts: the view is where it was.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(engine->url(), shown);
    EXPECT_EQ(server.paths(), QStringList());
}

TEST_F(PreviewWebTest, ABodyOverTheBoundIsNotLoaded)
{
    QWidget host;
    PreviewController *preview =
        new PreviewController(previewable(QByteArray(kMaxPreviewBytes + 1, 'x')), &host);
    ASSERT_NE(preview->engine(), nullptr);
    QSignalSpy started(preview->engine(), &webview::WebEngine::loadStarted);
    preview->view()->resize(600, 400);
    host.show();
    preview->load();
    EXPECT_TRUE(preview->messageLabel()->isVisible());
    EXPECT_TRUE(preview->messageLabel()->text().startsWith(
        QStringLiteral("This body is too large to preview")));
    EXPECT_FALSE(preview->browser()->isVisible());
    EXPECT_FALSE(preview->remoteContentButton()->isVisible());
    EXPECT_TRUE(preview->engine()->url().isEmpty());
}

// The whole way a user takes: the block's preview link, the page over the output, and back.
TEST_F(PreviewWebTest, OpensFromABlocksPreviewLinkAndClosesWithExitPreview)
{
    const QByteArray markup = "<!DOCTYPE html><html><body style=\"background:#e6eef4\">"
                              "<h1>Order 1042</h1>"
                              "<p>Shipped to <b>Tromsø</b>.</p></body></html>";
    const Previewable stored = previewable(markup);
    auto payload = std::make_shared<MediaPayload>(std::make_shared<Media>(
        std::nullopt, QStringLiteral("text/html; charset=utf-8"), stored.url,
        QUrl(QStringLiteral("https://shop.example.test/orders/1042")), markup.size()));
    auto node = Node::make<SourceNode>();
    node->setId(QStringLiteral("abc123"));

    TextViewOutputController viewer;
    viewer.resize(800, 500);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer, waitTimeoutMs));
    viewer.runWillStart();
    viewer.printMessage(payload, node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());

    OutputTextView *view = viewer.textView();
    QTextCursor link = view->document()->find(QStringLiteral("\u2022 preview"));
    ASSERT_FALSE(link.isNull());
    link.setPosition(link.selectionEnd() - 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(link).center());
    ASSERT_NE(viewer.previewController(), nullptr);
    PreviewController *preview = viewer.previewController();
    ASSERT_NE(preview->engine(), nullptr);
    QSignalSpy texts(preview->engine(), &webview::WebEngine::pageTextPosted);
    QTRY_VERIFY_WITH_TIMEOUT(texts.size() == 1, pageTimeout);
    EXPECT_TRUE(texts.at(0).at(1).toString().contains(QStringLiteral("Troms\u00f8")));
    EXPECT_EQ(preview->infoLabel()->fullText(),
              QStringLiteral("Previewing: https://shop.example.test/orders/1042"));
    QTRY_VERIFY(preview->browser()->isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(waitForPreviewPixel(*preview, qRgb(0xe6, 0xee, 0xf4), {5, 5}));
    grabScreen(&viewer, QStringLiteral("output-preview-over-output"));

    QPointer<QWidget> overlay = preview->view();
    QTest::mouseClick(preview->exitButton(), Qt::LeftButton);
    EXPECT_EQ(viewer.previewController(), nullptr);
    EXPECT_TRUE(view->isVisible());
    QTRY_VERIFY(!overlay);
}

} // namespace
