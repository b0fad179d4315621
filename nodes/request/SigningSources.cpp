/*
 * Supplies real runs with the system clock, the platform's random generator and Qt's UUIDs, as
 * three lambdas that hold no state of their own.
 */
#include "nodes/request/SigningSources.h"

#include "platform/crypto/Random.h"

#include <QDateTime>
#include <QUuid>

namespace ulvo {

SigningSources SigningSources::system()
{
    return SigningSources{
        [] { return QDateTime::currentMSecsSinceEpoch(); },
        [](int count) {
            return QString::fromLatin1(randomAlphanumericBytes(count).value_or(QByteArray()));
        },
        [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }};
}

} // namespace ulvo
