/*
 * Draws every character's index separately through `randomBelow` and gives up at the first failed
 * draw, so a caller gets a text of full length or nothing, never a shortened one.
 */
#include "documents/RandomSecret.h"

#include "platform/crypto/Random.h"

namespace ulvo {

std::optional<QString> randomSecretString(qsizetype length)
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz"
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789"
                                        "+-#@%!^_&*=";
    // `sizeof` counts the terminating NUL, hence the minus one: 26 + 26 + 10 + 11 = 73, so the
    // indices run from 0 to 72.
    static constexpr quint32 kAlphabetSize = sizeof kAlphabet - 1;
    static_assert(kAlphabetSize == 73);

    if (length < 0)
        return std::nullopt;
    QString secret;
    secret.reserve(length);
    for (qsizetype i = 0; i < length; ++i) {
        const std::optional<quint32> index = randomBelow(kAlphabetSize);
        if (!index)
            return std::nullopt;
        secret.append(QLatin1Char(kAlphabet[*index]));
    }
    return secret;
}

} // namespace ulvo
