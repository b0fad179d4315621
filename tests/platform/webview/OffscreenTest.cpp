#include "platform/webview/WebEngine.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace ulvo::webview;

TEST(WebEngineWithoutDisplay, IsRefusedWithAReason)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        EXPECT_EQ(createWebEngine({}, &error), nullptr);
        EXPECT_EQ(error, QStringLiteral("Web pages need an X11 display")) << "attempt " << attempt;
    }
}
