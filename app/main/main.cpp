#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/AppResources.h"
#include "app/FirstWindowReport.h"
#include "app/SingleInstance.h"
#include "base/AppSupport.h"
#include "output/viewer/TextViewOutputController.h"
#include "platform/posix/ProcessHardening.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {
// Paths become absolute here: the running instance that may receive them has another folder.
QStringList absoluteArguments(const QStringList &arguments)
{
    QStringList absolute;
    for (const QString &argument : arguments) {
        if (QUrl(argument).scheme() == QLatin1String("ulvo"))
            absolute.append(argument);
        else
            absolute.append(QFileInfo(argument).absoluteFilePath());
    }
    return absolute;
}

// A start that neither hands its arguments over nor becomes the instance ends and says why: on
// stderr for a terminal, and in an alert too when there is none to read it (a start from the
// desktop).
void tellRefusal(const ulvo::SingleInstance &instance, ulvo::SingleInstance::Start outcome,
                 const QStringList &arguments)
{
    const QString text = instance.refusalText(outcome, arguments);
    std::fprintf(stderr, "ulvo: %s\n", qPrintable(text));
    std::fflush(stderr);
    if (::isatty(STDERR_FILENO))
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ulvo"), text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("instanceBusyAlert"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// A start whose data folder cannot be written says so once: on stderr, and in an alert that lets
// the windows open behind it.
void tellKeepingNothing(const QString &text)
{
    std::fprintf(stderr, "ulvo: %s\n", qPrintable(text));
    std::fflush(stderr);
    QTimer::singleShot(0, [text] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Ulvo"), text, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("dataFolderReadOnlyAlert"));
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}
} // namespace

int main(int argc, char **argv)
{
    // Before anything is read: the process will hold keys and secure values.
    if (const QString problem = ulvo::posix::makeProcessNonDumpable(); !problem.isEmpty())
        qWarning("Core dumps could not be switched off: %s", qPrintable(problem));
    // Before any big text comes and goes: response bodies of tens of megabytes are shown.
    ulvo::TextViewOutputController::settleAllocator();
    // Web pages are shown by embedding the web engine's X11 window, so on a Wayland desktop
    // that also offers X11 the application runs on X11 unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ulvo"));
    QApplication::setApplicationName(QStringLiteral("Ulvo"));
    QApplication::setDesktopFileName(ulvo::appidentity::kBundleIdentifier);
    ulvo::AppResources::registerCompiledResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/ulvo.svg")));
    ulvo::FirstWindowReport::installIfAsked();

    const QStringList arguments = absoluteArguments(app.arguments().mid(1));
    ulvo::SingleInstance instance(ulvo::SingleInstance::socketPath(),
                                  ulvo::SingleInstance::lockPath());
    const auto outcome = instance.start(arguments);
    switch (outcome) {
    case ulvo::SingleInstance::Start::HandedOver:
        return 0;
    case ulvo::SingleInstance::Start::Running:
        break;
    case ulvo::SingleInstance::Start::KeepingNothing:
        ulvo::AppSupport::setKeepsData(false);
        break;
    case ulvo::SingleInstance::Start::Busy:
    case ulvo::SingleInstance::Start::TooLarge:
    case ulvo::SingleInstance::Start::Unreachable:
    case ulvo::SingleInstance::Start::LockHeldElsewhere:
    case ulvo::SingleInstance::Start::LockUnavailable:
        tellRefusal(instance, outcome, arguments);
        return 1;
    }

    ulvo::AppDelegate delegate;
    QObject::connect(
        &delegate, &ulvo::AppDelegate::startupProblem, &delegate,
        [](const QString &title, const QString &text) {
            QMessageBox::warning(nullptr, title, text);
        },
        Qt::QueuedConnection);
    QObject::connect(&instance, &ulvo::SingleInstance::argumentsReceived, &delegate,
                     &ulvo::AppDelegate::openArguments);
    // The last window has closed and the application quits: a start from now on must not hand
    // over to it, and what the windows showed is left to the process's exit rather than freed
    // piece by piece (seconds for a big response body). Everything that must be written is
    // written by then: closing a window saves it and its settings, and the keychain answers
    // each call before it returns.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &delegate, [&instance] {
        if (!QGuiApplication::quitOnLastWindowClosed())
            return;
        instance.release();
        ulvo::TextViewOutputController::leaveTextToProcessExit();
    });
    delegate.applicationDidFinishLaunching();
    if (outcome == ulvo::SingleInstance::Start::KeepingNothing)
        tellKeepingNothing(instance.keepingNothingText());
    delegate.openArguments(arguments);
    QObject::connect(&app, &QApplication::aboutToQuit, &delegate,
                     &ulvo::AppDelegate::applicationWillTerminate);
    return app.exec();
}
