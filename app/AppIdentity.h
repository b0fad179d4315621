#pragma once

#include <QString>

namespace ulvo::appidentity {

// The application's identifier: the desktop entry's name, the touch bar's customisation prefix
// and what the About window shows the last part of.
inline const QString kBundleIdentifier = QStringLiteral("io.ulvo.Ulvo");
// The project document's MIME type and file extension.
inline const QString kProjectMimeType = QStringLiteral("application/x-ulvo-project");
inline const QString kProjectExtension = QStringLiteral("ulvo");

} // namespace ulvo::appidentity
