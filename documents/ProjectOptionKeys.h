#pragma once

#include <QString>

namespace ulvo::projectoptions {

// The project options the document and its settings sheet read and write ("1"/"0" for flags).
// The window's title, "Untitled" when the user left it blank.
inline const QString kTitle = QStringLiteral("project.options.title");
// Markdown text the user keeps with the project.
inline const QString kDescription = QStringLiteral("project.options.description");
// The whole file is encrypted under the project's secret.
inline const QString kStoreEncrypted = QStringLiteral("project.options.storeEncrypted");
// Values marked secure are sealed with the default secret in an otherwise plain file.
inline const QString kSecureValuesStoreEncrypted =
    QStringLiteral("project.options.secureValuesStoreEncrypted");
// The hash of the document key the user chose for the project (raw bytes, not text).
inline const QString kKeyHash = QStringLiteral("project.options.keyHash");

} // namespace ulvo::projectoptions
