#include "app/FirstWindowReport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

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
        std::fputs("ulvo: first window shown\n", stderr);
        std::fflush(stderr);
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
    }
    return false;
}

} // namespace ulvo
