/*
 * Builds the user's message for a failed write from its kind and detail.
 */
#include "base/FileError.h"

namespace ulvo {

QString FileError::localizedDescription() const
{
    QString text;
    switch (kind) {
    case Kind::BadData:
        text = QStringLiteral("The data could not be written");
        break;
    case Kind::PriviligeIssue:
        text = QStringLiteral("No permission to write the file");
        break;
    case Kind::SandboxIssue:
        text = QStringLiteral("The file is outside the accessible folders");
        break;
    case Kind::FileAlreadyExists:
        text = QStringLiteral("The file already exists");
        break;
    }
    // BadData with detail "disk full" gives "The data could not be written: disk full"; an empty
    // detail adds no colon.
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

} // namespace ulvo
