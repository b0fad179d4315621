/*
 * Checks how the program behaves when no web engine can be had: without an X11 display, and with a
 * module file that cannot be used. Both paths must return null with a readable reason, and must do
 * so again on a second try. The display check has to come before any library is loaded, which is
 * read from the process's own memory map.
 */
#include "platform/webview/WebEngine.h"
#include "platform/webview/WebEngineModule.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTemporaryDir>

using namespace ulvo::webview;

namespace {

// Linux lists each mapped library by path in this file, so a substring is enough. A file that
// cannot be opened also gives false.
bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(WebEngineWithoutDisplay, IsRefusedWithAReasonBeforeTheEngineIsLoaded)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        EXPECT_EQ(createWebEngine({}, &error), nullptr);
        EXPECT_EQ(error, QStringLiteral("Web pages need an X11 display")) << "attempt " << attempt;
    }
    EXPECT_FALSE(mapped("ulvo-webengine"));
    EXPECT_FALSE(mapped("libwebkit2gtk"));
    EXPECT_FALSE(mapped("libgtk-3"));
}

// A module that cannot serve is reported, once, and nothing is called.
TEST(WebEngineModule, AModuleThatCannotServeGivesAClearReason)
{
    QTemporaryDir folder;
    const QString notALibrary = folder.filePath(QStringLiteral("ulvo-webengine.so"));
    {
        QFile file(notALibrary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    // Qt's core library loads properly but does not export the factory symbol, so this case gets
    // past loading and fails at the symbol lookup.
    const QString withoutFactory =
        QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
    ASSERT_TRUE(QFile::exists(withoutFactory));
    const struct
    {
        const char *name;
        QString path;
        QString reasonMentions;
    } cases[] = {
        {"missing", folder.filePath(QStringLiteral("gone/ulvo-webengine.so")),
         QStringLiteral("gone/ulvo-webengine.so")},
        {"not a library", notALibrary, notALibrary},
        {"no factory", withoutFactory, QString::fromLatin1(kWebEngineFactorySymbol)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebEngineModule module(c.path);
        // The second attempt uses the same module object, so a remembered failure must still fill
        // in the reason.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString error;
            EXPECT_EQ(module.factory(&error), nullptr);
            EXPECT_TRUE(error.startsWith(QStringLiteral("The web engine could not be loaded: ")))
                << error.toStdString();
            EXPECT_TRUE(error.contains(c.reasonMentions)) << error.toStdString();
        }
    }
}
