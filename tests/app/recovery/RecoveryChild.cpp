// The application, offscreen, with its untitled document holding a File node whose file (the
// first argument) was chosen, kept for recovery: it says "kept" on its standard output and runs
// until it is killed.
#include "app/AppDelegate.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "documents/UlvoDocument.h"
#include "graph/Project.h"
#include "nodes/data/FileNode.h"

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
    const QString chosen = app.arguments().value(1);

    ulvo::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    // Queued after start-up's own first step, which opens the untitled document.
    QTimer::singleShot(0, &delegate, [&delegate, chosen] {
        ulvo::DocumentSession *session = delegate.documents().value(0);
        if (!session || !delegate.recovery()) {
            std::fputs("no document kept for recovery\n", stdout);
            std::fflush(stdout);
            return;
        }
        const std::shared_ptr<ulvo::Project> project = session->document().content();
        auto node = ulvo::Node::make<ulvo::FileNode>();
        project->insert(node);
        ulvo::FilePropertyWrapper settings(ulvo::FileMode::Read);
        settings.storeBookmark(chosen, *project);
        node->fileProperty()->setValue(settings);
        session->autosave();
        std::fputs("kept\n", stdout);
        std::fflush(stdout);
    });
    return app.exec();
}
