// Hands its arguments to the instance listening on the socket given first, as a second start of
// the application does; exits 0 when they were taken, 1 when not.
#include "app/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    ulvo::SingleInstance instance(arguments.first());
    return instance.handOver(arguments.mid(1)) ? 0 : 1;
}
