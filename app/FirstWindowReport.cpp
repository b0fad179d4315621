#include "app/FirstWindowReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace ulvo {

void FirstWindowReport::installIfAsked()
{
    if (qEnvironmentVariableIsEmpty("ULVO_REPORT_FIRST_WINDOW") || !QCoreApplication::instance())
        return;
    auto *report = new FirstWindowReport;
    report->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(report);
}

bool FirstWindowReport::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow()) {
        // The processor time so far is told too: on a busy machine the wall-clock time mostly
        // measures the machine.
        timespec used{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        std::fprintf(stderr, "ulvo: first window shown (processor time %ld ms)\n",
                     long(used.tv_sec * 1000 + used.tv_nsec / 1000000));
        std::fflush(stderr);
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
    }
    return false;
}

} // namespace ulvo
