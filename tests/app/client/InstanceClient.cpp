// Hands its arguments to the instance listening on the socket given first, as a second start of
// the application does; exits 0 when they were taken, 1 when nobody listens, 3 when the instance
// did not answer within the milliseconds given by ULVO_HAND_OVER_WAIT_MS (default: the program's
// own wait).
#include "app/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    bool given = false;
    const int waitMs = qEnvironmentVariableIntValue("ULVO_HAND_OVER_WAIT_MS", &given);
    ulvo::SingleInstance instance(arguments.first());
    switch (instance.handOver(arguments.mid(1),
                              given ? waitMs : ulvo::SingleInstance::kHandOverWaitMs)) {
    case ulvo::SingleInstance::HandOver::Taken:
        return 0;
    case ulvo::SingleInstance::HandOver::Busy:
        return 3;
    case ulvo::SingleInstance::HandOver::NobodyListens:
    case ulvo::SingleInstance::HandOver::TooLarge:
        break;
    }
    return 1;
}
