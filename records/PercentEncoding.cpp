/*
 * Builds the fixed set of characters that URL encoding leaves alone and escapes text against
 * whichever set the caller passes, working on UTF-8 bytes, not characters.
 */
#include "records/PercentEncoding.h"

namespace ulvo {

const AsciiSet &urlEncodeAllowedCharacters()
{
    static const AsciiSet allowed = [] {
        AsciiSet set;
        for (char c = 'a'; c <= 'z'; ++c)
            set.set(size_t(c));
        for (char c = 'A'; c <= 'Z'; ++c)
            set.set(size_t(c));
        for (char c = '0'; c <= '9'; ++c)
            set.set(size_t(c));
        for (const char c : {'!', '$', '\'', '(', ')', '*', '+', ',', '-', '.', ':', '=', '_', '~'})
            set.set(size_t(c));
        return set;
    }();
    return allowed;
}

QString percentEncoded(QStringView text, const AsciiSet &allowed)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString result;
    result.reserve(utf8.size());
    for (const char byte : utf8) {
        const auto b = uchar(byte);
        // The range test comes first because bitset::test throws for an index of 128 or more; "é"
        // is the bytes C3 A9, so it becomes "%C3%A9".
        if (b < 0x80 && allowed.test(b)) {
            result.append(QLatin1Char(char(b)));
        } else {
            result.append(QLatin1Char('%'));
            result.append(QLatin1Char(hex[b >> 4]));
            result.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return result;
}

} // namespace ulvo
