/*
 * Grabs a widget into a PNG, making the folder first; a null widget, failed mkpath or failed save
 * each give an empty path.
 */
#include "tests/support/ScreenGrab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace ulvo::test {

QString grabToScreens(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    const QString dir = QStringLiteral(ULVO_SCREENS_DIR);
    if (!QDir().mkpath(dir))
        return {};
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

} // namespace ulvo::test
