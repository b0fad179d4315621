#pragma once

#include <QString>

#include <functional>

namespace ulvo {

// Where authentication and signing take the time and their random values from. Runs use
// system(); tests put fixed ones in place so every header and signature can be checked.
struct SigningSources
{
    // Milliseconds since 1970-01-01 00:00 UTC.
    std::function<qint64()> now;
    // `count` characters drawn uniformly from "0-9A-Za-z" (empty only when the generator fails).
    std::function<QString(int count)> alphanumeric;
    // A new UUID in upper case, without braces.
    std::function<QString()> uuid;

    static SigningSources system();
};

} // namespace ulvo
