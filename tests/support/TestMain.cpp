#include <gtest/gtest.h>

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
