#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#if defined(ULVO_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#define ULVO_TEST_GUI
#elif defined(ULVO_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    // CTest runs each test in a process of its own, many at once, and they would otherwise share
    // the test command's configuration folder: a setting one test writes (and removes when done)
    // would reach a test running beside it. Each process keeps its settings in a folder of its
    // own inside that one, which the test command removes with the rest; child processes inherit
    // it.
    const QByteArray sharedConfig = qgetenv("XDG_CONFIG_HOME");
    if (!sharedConfig.isEmpty())
        QDir().mkpath(QFile::decodeName(sharedConfig));
    QTemporaryDir config(sharedConfig.isEmpty()
                             ? QDir::tempPath() + QStringLiteral("/ulvo-test-config-XXXXXX")
                             : QFile::decodeName(sharedConfig) + QStringLiteral("/process-XXXXXX"));
    if (!config.isValid()) {
        std::fprintf(stderr, "cannot make a configuration folder: %s\n",
                     qPrintable(config.errorString()));
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Tests must never touch the real user's files: the test command points HOME and the XDG
    // folders at private temporary folders, and the application object must exist before any
    // code asks QStandardPaths for a location.
#ifdef ULVO_TEST_GUI
    // Widget tests drive real widgets without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Ulvo"));
    TestApplication::setApplicationName(QStringLiteral("Ulvo"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
