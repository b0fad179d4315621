#include "OutputFixture.h"

#include "output/viewer/OutputTextView.h"
#include "output/viewer/PreviewController.h"
#include "panels/Labels.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Counts the mouse presses that reach a widget.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Offscreen there is no display for a web view: the overlay still opens from the block's link,
// says in its place why no page is shown, keeps every click from the output beneath, and goes
// with "Exit Preview" or a new run.
TEST(PreviewOverlayTest, OpensFromTheBlockLinkAndSaysWhyWithoutADisplay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString address = QStringLiteral("https://example.test/") + QString(300, u'a') +
                            QStringLiteral("/index.html");
    auto payload = htmlBody(folder, address);

    TextViewOutputController viewer;
    viewer.resize(700, 400);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    node->setId(QStringLiteral("abc123"));
    viewer.runWillStart();
    viewer.printMessage(payload, node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());

    OutputTextView *view = viewer.textView();
    QTextCursor link = view->document()->find(QStringLiteral("abc123.Body \u2022 preview"));
    ASSERT_FALSE(link.isNull());
    link.setPosition(link.selectionEnd() - 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(link).center());
    QTRY_VERIFY(viewer.previewController());
    PreviewController *preview = viewer.previewController();
    QTRY_VERIFY(preview->view()->isVisible() && preview->view()->graphicsEffect() == nullptr);
    EXPECT_EQ(preview->view()->geometry(), viewer.rect());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(preview->engine(), nullptr);
    EXPECT_EQ(preview->browser(), nullptr);
    EXPECT_TRUE(preview->messageLabel()->isVisible());
    EXPECT_TRUE(preview->messageLabel()->text().startsWith(
        QStringLiteral("This preview cannot be shown: ")))
        << preview->messageLabel()->text().toStdString();

    // A long address gives way at its head; the file name and the button stay in view.
    EXPECT_EQ(preview->infoLabel()->fullText(), QStringLiteral("Previewing: ") + address);
    EXPECT_TRUE(preview->infoLabel()->text().endsWith(QStringLiteral("/index.html")));
    const QRect exit(preview->exitButton()->mapTo(preview->view(), QPoint(0, 0)),
                     preview->exitButton()->size());
    EXPECT_TRUE(preview->view()->rect().contains(exit));
    EXPECT_EQ(preview->exitButton()->size(), QSize(90, 20));

    PressCounter counter;
    viewer.installEventFilter(&counter);
    QTest::mouseClick(preview->messageLabel(), Qt::LeftButton);
    QTest::mouseDClick(preview->view(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(counter.presses, 0) << "a click went through the overlay";
    viewer.removeEventFilter(&counter);
    grabToScreens(&viewer, QStringLiteral("output-preview-no-display"));

    QPointer<QWidget> overlay = preview->view();
    QTest::mouseClick(preview->exitButton(), Qt::LeftButton);
    EXPECT_EQ(viewer.previewController(), nullptr);
    EXPECT_TRUE(view->isVisible());
    QTRY_VERIFY(!overlay);

    // One at a time: a second opens in place of the first; a new run takes it away at once.
    viewer.openPreview(*payload->preview());
    overlay = viewer.previewController()->view();
    viewer.openPreview(*payload->preview());
    EXPECT_FALSE(overlay->isVisible());
    QTRY_VERIFY(!overlay);
    overlay = viewer.previewController()->view();
    viewer.runWillStart();
    EXPECT_EQ(viewer.previewController(), nullptr);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(view->isVisible());
    QTRY_VERIFY(!overlay);
}
