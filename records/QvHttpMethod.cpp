/*
 * Links a method to its display strings and a stored integer back to a method, both by the
 * enumerator's position in QvHttpMethod.
 */
#include "records/QvHttpMethod.h"

namespace ulvo {

QvHttpMethodPresentation presentation(QvHttpMethod method)
{
    struct Row
    {
        const char *name;
        const char *shortLabel;
        const char *color;
    };
    // Rows must stay in enumerator order, because the method's position is the index: Patch is
    // position 3 and yields "PAT". A row too few would still compile and leave null strings at the
    // end.
    static constexpr std::array<Row, kQvHttpMethodCount> rows{{
        {"GET", "GET", "#60aefe"},
        {"POST", "POST", "#48cb90"},
        {"PUT", "PUT", "#fca12f"},
        {"PATCH", "PAT", "#F93E3E"},
        {"DELETE", "DEL", "#F93E3E"},
        {"COPY", "COPY", "#60aefe"},
        {"HEAD", "HEAD", "#60aefe"},
        {"OPTIONS", "OPT", "#60aefe"},
        {"LINK", "LINK", "#60aefe"},
        {"UNLINK", "ULNK", "#60aefe"},
        {"PURGE", "PUR", "#60aefe"},
        {"LOCK", "LOCK", "#60aefe"},
        {"UNLOCK", "ULCK", "#60aefe"},
        {"PROPFIND", "PROP", "#60aefe"},
        {"VIEW", "VIEW", "#60aefe"},
        {"CUSTOM", "CUST", "#60aefe"},
    }};
    const Row &row = rows[static_cast<int>(method)];
    return {QString::fromLatin1(row.name), QString::fromLatin1(row.shortLabel),
            QString::fromLatin1(row.color)};
}

std::optional<QvHttpMethod> qvHttpMethodFromRawValue(int raw)
{
    // With 16 methods, 15 is the last value accepted; -1 and 16 give nothing.
    if (raw >= 0 && raw < kQvHttpMethodCount)
        return static_cast<QvHttpMethod>(raw);
    return std::nullopt;
}

} // namespace ulvo
