// The program opens the module the test names through ULVO_WEBENGINE_MODULE (a test build reads
// it), on a private X server, so only the module itself can refuse.
#include "platform/webview/WebEngine.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace ulvo::webview;

TEST(SilentWebEngineModule, AFactoryThatMakesNothingWithoutAReasonIsGivenOne)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString module = qEnvironmentVariable("ULVO_WEBENGINE_MODULE");
    ASSERT_TRUE(module.endsWith(QStringLiteral("/silent-webengine.so")));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        QString error;
        EXPECT_EQ(createWebEngine({}, &error), nullptr);
        EXPECT_EQ(error, QStringLiteral("The web engine could not be started: the module %1 gave "
                                        "no reason. Reinstall Ulvo to restore the module of this "
                                        "version.")
                             .arg(module));
    }
}
