// The application as a second program on the test's cache folder, offscreen: its start-up, a
// response body of its own in its project's temporary folder, whose path it prints on stdout,
// then File ▸ Quit, unless "--stay" is given: then it runs until it is killed, as a program that
// crashes leaves its folder behind.
#include "app/AppDelegate.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "documents/UlvoDocument.h"
#include "graph/Project.h"
#include "graph/QvCurlError.h"
#include "transfer/ResponseBodyFolder.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ulvo"));
    QApplication::setApplicationName(QStringLiteral("Ulvo"));
    const bool stays = app.arguments().contains(QStringLiteral("--stay"));

    ulvo::AppDelegate delegate;
    QObject::connect(&app, &QApplication::aboutToQuit, &delegate,
                     &ulvo::AppDelegate::applicationWillTerminate);
    delegate.applicationDidFinishLaunching();
    // Queued after start-up's own first step, which opens the untitled document.
    QTimer::singleShot(0, &delegate, [&delegate, stays] {
        ulvo::DocumentSession *session = delegate.documents().value(0);
        if (!session) {
            std::fputs("no untitled document\n", stdout);
            std::fflush(stdout);
            QApplication::exit(2);
            return;
        }
        QString path;
        try {
            ulvo::ResponseBodyFile body = ulvo::ResponseBodyFolder::forThisThread().create(
                session->document().content()->id());
            std::fputs("body\n", body.file.get());
            path = body.path;
        } catch (const ulvo::QvCurlError &error) {
            std::printf("%s\n", qPrintable(error.localizedDescription()));
            std::fflush(stdout);
            QApplication::exit(2);
            return;
        }
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
        if (stays)
            return;
        auto *quit = session->window()->findChild<QAction *>(QStringLiteral("quitMenuItem"));
        if (quit)
            quit->trigger();
        else
            QApplication::exit(3);
    });
    return app.exec();
}
