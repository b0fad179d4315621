#include "tests/app/PreviewedDocuments.h"

namespace ulvo::test {
namespace {

using DocumentWindowFrontTest = PreviewedDocuments;

// An X server without a window manager brings no window forward by itself: a project opened
// while another window is the active one (from the file manager, a link, a later start of the
// program) comes to the front only because its window asks to.
TEST_F(DocumentWindowFrontTest, AProjectOpenedLaterComesToTheFront)
{
    MainWindowController *first = delegate->documents().first()->window();
    first->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(first, waitTimeoutMs));

    DocumentSession *opened = openDocument(QStringLiteral("later"), DocumentLang::HTML, kHtml);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(QTest::qWaitForWindowActive(opened->window(), waitTimeoutMs));
    EXPECT_FALSE(first->isActiveWindow());
}

} // namespace
} // namespace ulvo::test
