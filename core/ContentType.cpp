/*
 * Maps each body kind to its MIME text through a table indexed by the enum value.
 */
#include "core/ContentType.h"

#include <array>

namespace ulvo {

QString mimeType(ContentType type)
{
    // Entries stand in the order of the ContentType cases, and a kind added or moved there needs
    // the same change here.
    static constexpr std::array<const char *, 16> texts{
        "text/plain",
        "text/html",
        "application/xhtml+xml",
        "text/xml",
        "image/svg+xml",
        "application/json",
        "image/jpeg",
        "application/octet-stream",
        "application/x-www-form-urlencoded",
        "multipart/form-data",
        "ulvo/collection",
        "application/pdf",
        "text/markdown",
        "graphql",
        "Unsupported",
        "AnyType",
    };
    return QString::fromLatin1(texts[static_cast<int>(type)]);
}

} // namespace ulvo
